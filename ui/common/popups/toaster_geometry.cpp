// Where a toaster lies: the taskbar placement all toasters share, the start beyond the manager's stack, the fully shown
// edge, the extent, shifts within the stack and the work-area clamp.
#include <atomic>

#include "ui/common/fullscreen_detector.h"
#include "ui/common/popups/toaster.h"
#include "ui/common/popups/toaster_manager.h"
#include "ui/common/popups/toaster_work_area.h"

namespace plx::common_ui::popups {

namespace {

std::atomic<TaskBarPlacement> current_placement{TaskBarPlacement::Bottom};

bool TaskbarIsRightToLeft() {
  const HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
  return taskbar && (GetWindowLongW(taskbar, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

}  // namespace

TaskBarPlacement CurrentTaskBarPlacement() { return current_placement.load(); }

void RefreshTaskBarPlacement() {
  const TaskBarPlacement placement = WindowUtils::GetTaskBarPlacement();
  if (placement != current_placement.load()) current_placement.store(placement);
}

RECT PrimaryWorkArea() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

bool SlidesVertically(TaskBarPlacement placement) {
  return placement == TaskBarPlacement::Top || placement == TaskBarPlacement::Bottom;
}

POINT TowardsTaskbar(TaskBarPlacement placement) {
  switch (placement) {
    case TaskBarPlacement::Left:
      return {-1, 0};
    case TaskBarPlacement::Right:
      return {1, 0};
    case TaskBarPlacement::Top:
      return {0, -1};
    case TaskBarPlacement::Bottom:
      break;
  }
  return {0, 1};
}

RECT ClampToWorkArea(const RECT& rect) {
  const RECT work = PrimaryWorkArea();
  RECT out = rect;
  if (out.left < work.left) OffsetRect(&out, work.left - out.left, 0);
  if (out.right > work.right) OffsetRect(&out, work.right - out.right, 0);
  if (out.top < work.top) OffsetRect(&out, 0, work.top - out.top);
  if (out.bottom > work.bottom) OffsetRect(&out, 0, work.bottom - out.bottom);
  return out;
}

POINT Toaster::ComputeStartPosition() const {
  const RECT work = PrimaryWorkArea();
  const int offset = manager_ ? manager_->GetStackExtent(this) : 0;
  switch (CurrentTaskBarPlacement()) {
    case TaskBarPlacement::Top:
      return {TaskbarIsRightToLeft() ? work.left : work.right - width_, work.top + offset - height_};
    case TaskBarPlacement::Left:
      return {work.left + offset - width_, work.bottom - height_};
    case TaskBarPlacement::Right:
      return {work.right - offset, work.bottom - height_};
    case TaskBarPlacement::Bottom:
      break;
  }
  return {TaskbarIsRightToLeft() ? work.left : work.right - width_, work.bottom - offset};
}

int Toaster::GetTargetEdge() const {
  RECT rect{};
  GetWindowRect(GetHwnd(), &rect);
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  switch (CurrentTaskBarPlacement()) {
    case TaskBarPlacement::Left:
      return base_x_ + w;
    case TaskBarPlacement::Right:
      return base_x_ - w;
    case TaskBarPlacement::Top:
      return base_y_ + h;
    case TaskBarPlacement::Bottom:
      break;
  }
  return base_y_ - h;
}

int Toaster::GetExtent() const {
  RECT rect{};
  GetWindowRect(GetHwnd(), &rect);
  const RECT work = PrimaryWorkArea();
  switch (CurrentTaskBarPlacement()) {
    case TaskBarPlacement::Left:
      return rect.right - work.left;
    case TaskBarPlacement::Right:
      return work.right - rect.left;
    case TaskBarPlacement::Top:
      return rect.bottom - work.top;
    case TaskBarPlacement::Bottom:
      break;
  }
  return work.bottom - rect.top;
}

void Toaster::Shift(int delta) {
  if (state_ != ToasterState::Shown) return;
  const POINT towards = TowardsTaskbar(CurrentTaskBarPlacement());
  const int dx = towards.x * delta;
  const int dy = towards.y * delta;
  RECT rect{};
  GetWindowRect(GetHwnd(), &rect);
  OffsetRect(&rect, dx, dy);
  base_x_ += dx;
  base_y_ += dy;
  if (detector_) detector_->CheckState();
  rect = ClampToWorkArea(rect);
  // The position follows the clamped window, so that a later slide starts where the window is.
  x_ = rect.left;
  y_ = rect.top;
  SetWindowPos(GetHwnd(), HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOACTIVATE);
}

void Toaster::AdjustBase(int delta) {
  const POINT towards = TowardsTaskbar(CurrentTaskBarPlacement());
  base_x_ += towards.x * delta;
  base_y_ += towards.y * delta;
}

int Toaster::ResizeAnchored(RECT* rect) {
  RECT r{};
  GetWindowRect(GetHwnd(), &r);
  const int old_width = r.right - r.left;
  const int old_height = r.bottom - r.top;
  const TaskBarPlacement placement = CurrentTaskBarPlacement();
  if (placement == TaskBarPlacement::Left) r.right = r.left + width_;
  if (placement == TaskBarPlacement::Right) r.left = r.right - width_;
  if (placement == TaskBarPlacement::Top) r.bottom = r.top + height_;
  if (placement == TaskBarPlacement::Bottom) r.top = r.bottom - height_;
  if (SlidesVertically(placement)) {
    r.left = r.right - width_;
  } else {
    r.top = r.bottom - height_;
  }
  // The position follows the anchored window on both axes.
  x_ = r.left;
  y_ = r.top;
  *rect = r;
  return SlidesVertically(placement) ? old_height - height_ : old_width - width_;
}

}  // namespace plx::common_ui::popups
