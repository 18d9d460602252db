// The toaster's life: params, show, the slide-in, display and slide-out timers, hide and close.
#include "ui/common/popups/toaster.h"

#include <algorithm>
#include <cstdint>

#include "base/log/front_end.h"
#include "system/shell/full_screen.h"
#include "ui/common/fullscreen_detector.h"
#include "ui/common/popups/toaster_manager.h"
#include "ui/common/popups/toaster_work_area.h"

#define TOASTER_SITE ::plx::log::LogSite("common_ui", "7A3C51E9", __LINE__)

namespace plx::common_ui::popups {

namespace {

constexpr UINT_PTR TimerOf(ToasterState state) { return static_cast<UINT_PTR>(state); }

// Display seconds as a timer period; a count too large (or negative) for milliseconds waits the longest.
UINT DisplayPeriod(std::int32_t display_seconds) {
  const std::int64_t ms = static_cast<std::int64_t>(display_seconds) * 1000;
  return ms < 0 || ms > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM : static_cast<UINT>(ms);
}

UINT Period(int ms) { return ms < 0 ? 0u : static_cast<UINT>(ms); }

}  // namespace

Toaster::Toaster(IToasterManager* manager, std::shared_ptr<FullscreenAsynDetector> detector)
    : manager_(manager), detector_(std::move(detector)) {
  RefreshTaskBarPlacement();
}

Toaster::~Toaster() = default;

void Toaster::SetId(const std::wstring& id) { id_ = id; }

std::wstring Toaster::GetId() const { return id_; }

bool Toaster::SetParams(std::shared_ptr<ToasterParams> params) {
  params_ = std::move(params);
  const bool created = Create();
  if (created && state_ == ToasterState::Shown && params_ && params_->display_seconds != 0) {
    SetTimer(GetHwnd(), TimerOf(ToasterState::Shown), DisplayPeriod(params_->display_seconds), nullptr);
  }
  return created;
}

void Toaster::UpdateParams(std::shared_ptr<ToasterParams>) {}

ToasterState Toaster::GetState() const { return state_; }

bool Toaster::IsStackable() const { return stackable_; }

void Toaster::SetDetached(bool detached) { detached_ = detached; }

bool Toaster::IsDetached() const { return detached_; }

bool Toaster::IsMinimized() const { return IsIconic(GetHwnd()) != FALSE; }

void Toaster::FitToContent() {}

void Toaster::UpdateLayout() { FitToContent(); }

void Toaster::Show(int slide_in_ms, int display_ms, int slide_out_ms, int step) {
  if (detector_) detector_->CheckState();
  slide_in_ms_ = slide_in_ms;
  display_ms_ = display_ms;
  slide_out_ms_ = slide_out_ms;
  step_ = step;
  if (width_ == 0) width_ = kDefaultWidth;
  if (height_ == 0) height_ = kDefaultHeight;
  step_ = std::max(step_, 1);
  step_ = std::min(step_, width_);
  step_ = std::min(step_, height_);

  const HWND window = GetHwnd();
  // Asked only where the window is placed in the z-order.
  const auto full_screen_counts = [this] {
    return plx::systools::GetUserNotificationState() && (!params_ || params_->respect_full_screen);
  };
  switch (state_) {
    case ToasterState::Idle: {
      const int size = SlidesVertically(CurrentTaskBarPlacement()) ? height_ : width_;
      // The step never exceeds the size, so at least one whole step fits.
      const int steps = std::max(size / step_, 1);
      slide_in_tick_ = slide_in_ms_ / steps;
      slide_out_tick_ = slide_out_ms_ / steps;
      const POINT start = ComputeStartPosition();
      base_x_ += start.x;
      base_y_ += start.y;
      x_ = base_x_;
      y_ = base_y_;
      const bool full_screen = full_screen_counts();
      plx::log::Info(TOASTER_SITE, "Showing Toaster : FullscreenApp: {} ", full_screen ? "True" : "False");
      SetWindowPos(window, full_screen ? HWND_BOTTOM : HWND_TOPMOST, x_, y_, width_, height_,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
      state_ = ToasterState::SlidingIn;
      SetTimer(window, TimerOf(ToasterState::SlidingIn), Period(slide_in_tick_), nullptr);
      break;
    }
    case ToasterState::Shown:
      RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
      SetTimer(window, TimerOf(ToasterState::Shown), Period(display_ms_), nullptr);
      break;
    case ToasterState::SlidingOut: {
      KillTimer(window, TimerOf(ToasterState::SlidingOut));
      SetTimer(window, TimerOf(ToasterState::Shown), Period(display_ms_), nullptr);
      const RECT work = PrimaryWorkArea();
      const TaskBarPlacement placement = CurrentTaskBarPlacement();
      if (placement == TaskBarPlacement::Right) x_ = work.right - width_;
      if (placement == TaskBarPlacement::Left) x_ = work.left;
      y_ = placement == TaskBarPlacement::Top ? work.top : work.bottom - height_;
      SetWindowPos(window, full_screen_counts() ? HWND_BOTTOM : HWND_TOPMOST, x_, y_, width_, height_, SWP_NOACTIVATE);
      RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
      break;
    }
    case ToasterState::SlidingIn:
      RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
      break;
    case ToasterState::Closing:
      break;
  }
}

void Toaster::OnSlideInFinished() {
  KillTimer(GetHwnd(), TimerOf(ToasterState::SlidingIn));
  state_ = ToasterState::Shown;
  if (params_ && params_->display_seconds != 0) {
    SetTimer(GetHwnd(), TimerOf(ToasterState::Shown), DisplayPeriod(params_->display_seconds), nullptr);
  }
}

void Toaster::StartSlideOut() {
  if (manager_) manager_->MoveBehindOthers(this);
  state_ = ToasterState::SlidingOut;
  SetTimer(GetHwnd(), TimerOf(ToasterState::SlidingOut), Period(slide_out_tick_), nullptr);
}

bool Toaster::OnTimer(UINT_PTR id) {
  if (id == TimerOf(ToasterState::SlidingIn)) {
    SlideInTick();
  } else if (id == TimerOf(ToasterState::Shown)) {
    DisplayExpired();
  } else if (id == TimerOf(ToasterState::SlidingOut)) {
    SlideOutTick();
  } else {
    return false;
  }
  return true;
}

void Toaster::SlideInTick() {
  state_ = ToasterState::SlidingIn;
  const int target = GetTargetEdge();
  const RECT work = PrimaryWorkArea();
  // Left and top taskbars: towards larger coordinates, stopped at the work area's far edge.
  const auto slide_increasing = [&](int& at, int size, LONG far_edge) {
    if (at < target) {
      at = std::min(at + step_, target);
    } else {
      OnSlideInFinished();
    }
    if (at + size > far_edge) {
      at = far_edge - size;
      OnSlideInFinished();
    }
  };
  // Right and bottom taskbars: towards smaller coordinates, stopped at the screen's origin.
  const auto slide_decreasing = [&](int& at) {
    if (at > target) {
      at = std::max(at - step_, target);
    } else {
      OnSlideInFinished();
    }
    if (at < 0) {
      at = 0;
      OnSlideInFinished();
    }
  };
  switch (CurrentTaskBarPlacement()) {
    case TaskBarPlacement::Left:
      slide_increasing(x_, width_, work.right);
      break;
    case TaskBarPlacement::Right:
      slide_decreasing(x_);
      break;
    case TaskBarPlacement::Top:
      slide_increasing(y_, height_, work.bottom);
      break;
    case TaskBarPlacement::Bottom:
      slide_decreasing(y_);
      break;
  }
  MoveWindow(GetHwnd(), x_, y_, width_, height_, TRUE);
}

void Toaster::DisplayExpired() {
  const HWND window = GetHwnd();
  const UINT_PTR timer = TimerOf(ToasterState::Shown);
  KillTimer(window, timer);
  // Display seconds 0 mean no expiry: the toaster stays until hidden.
  if (params_ && params_->display_seconds == 0) return;
  RECT rect{};
  POINT cursor{};
  GetWindowRect(window, &rect);
  if (GetCursorPos(&cursor) && PtInRect(&rect, cursor)) {
    SetTimer(window, timer, kCursorWaitMs, nullptr);
  } else if (params_ && params_->minimize_on_expiry) {
    plx::log::Info(TOASTER_SITE, L"Toaster id:{} popup duration expired, minimizing toaster", id_);
    ShowWindow(window, SW_SHOWMINNOACTIVE);
    if (manager_) manager_->Rearrange();
  } else {
    StartSlideOut();
  }
}

void Toaster::SlideOutTick() {
  state_ = ToasterState::SlidingOut;
  const POINT towards = TowardsTaskbar(CurrentTaskBarPlacement());
  // Done once the position reached (or passed) the hidden one towards the taskbar; else one step on.
  if ((x_ - base_x_) * towards.x + (y_ - base_y_) * towards.y >= 0) {
    KillTimer(GetHwnd(), TimerOf(ToasterState::SlidingOut));
    Hide(false, 0);
    return;
  }
  x_ += towards.x * step_;
  y_ += towards.y * step_;
  MoveWindow(GetHwnd(), x_, y_, width_, height_, TRUE);
  if (manager_) manager_->OnToasterMoved(this);
}

void Toaster::Hide(bool animate, int delay_ms) {
  const HWND window = GetHwnd();
  if (state_ == ToasterState::SlidingIn || state_ == ToasterState::Shown || state_ == ToasterState::SlidingOut) {
    KillTimer(window, TimerOf(state_));
  }
  if (manager_) manager_->OnToasterHiding(this, true);
  if (!animate || state_ == ToasterState::SlidingOut) {
    MoveWindow(window, 0, 0, 0, 0, FALSE);
    state_ = ToasterState::Idle;
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (delay_ms != 0) {
    display_ms_ = delay_ms;
    SetTimer(window, TimerOf(ToasterState::Shown), Period(display_ms_), nullptr);
    state_ = ToasterState::Shown;
  } else {
    StartSlideOut();
  }
}

void Toaster::Close(bool synchronous) {
  if (manager_) {
    manager_->OnToasterMoved(this);
    manager_->OnToasterHiding(this, true);
  }
  state_ = ToasterState::Closing;
  const HWND window = GetHwnd();
  KillTimer(window, TimerOf(ToasterState::Shown));
  if (synchronous) {
    SendMessageW(window, WM_CLOSE, 0, 0);
  } else {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
}

}  // namespace plx::common_ui::popups
