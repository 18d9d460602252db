// The manager tests' toaster: a borderless tool window of its own class whose state, extents and minimised
// flag the test sets, which records the shifts, base adjustments and params updates the manager asks of it,
// and tells its manager when its window is destroyed (as a concrete toaster's owner does). Its factory counts
// the toasters it makes and can be told to make none.
//
// Thread safety: the thread that made the windows (the test's).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "ui/common/fullscreen_detector.h"
#include "ui/common/popups/toaster_manager.h"

namespace plx::ui_testing {

using plx::common_ui::popups::IToaster;
using plx::common_ui::popups::IToasterFactory;
using plx::common_ui::popups::IToasterManager;
using plx::common_ui::popups::Toaster;
using plx::common_ui::popups::ToasterParams;
using plx::common_ui::popups::ToasterState;

class stub_toaster : public Toaster {
 public:
  explicit stub_toaster(IToasterManager* manager)
      : Toaster(manager, std::make_shared<plx::common_ui::FullscreenAsynDetector>()) {}
  ~stub_toaster() override {
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
  }

  HWND GetHwnd() const override { return window_; }
  bool Create() override {
    static const ATOM registered = [] {
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = procedure;
      window_class.lpszClassName = L"StubToaster";
      return RegisterClassW(&window_class);
    }();
    if (!registered) return false;
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"StubToaster", L"", WS_POPUP, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window_ != nullptr;
  }
  void UpdateParams(std::shared_ptr<ToasterParams> params) override { updates.push_back(std::move(params)); }
  ToasterState GetState() const override { return state; }
  int GetTargetEdge() const override { return target_edge; }
  int GetExtent() const override { return extent; }
  bool IsMinimized() const override { return minimized; }
  void Shift(int delta) override {
    shifts.push_back(delta);
    OffsetRect(&rect, 0, delta);
    if (window_) SetWindowPos(window_, nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void AdjustBase(int delta) override { base_adjustments.push_back(delta); }
  const std::shared_ptr<ToasterParams>& params() const { return params_; }
  void stackable(bool on) { stackable_ = on; }

  // Where Create puts the window; Shift moves it vertically.
  RECT rect{1700, 900, 1900, 980};
  ToasterState state = ToasterState::Shown;
  int target_edge = 0;
  int extent = 0;
  bool minimized = false;
  std::vector<std::shared_ptr<ToasterParams>> updates;
  std::vector<int> shifts;
  std::vector<int> base_adjustments;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
      auto* self = reinterpret_cast<stub_toaster*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self && self->manager_) self->manager_->OnToasterClosed(self);
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
};

class stub_factory : public IToasterFactory {
 public:
  explicit stub_factory(IToasterManager* manager) : manager_(manager) {}
  std::shared_ptr<IToaster> Create() override {
    if (!make) return nullptr;
    auto toaster = std::make_shared<stub_toaster>(manager_);
    toaster->rect = next_rect;
    made.push_back(toaster);
    return toaster;
  }
  // The n-th toaster made, while someone holds it.
  std::shared_ptr<stub_toaster> at(std::size_t n) const { return made.at(n).lock(); }
  std::shared_ptr<stub_toaster> last() const { return made.back().lock(); }

  bool make = true;
  RECT next_rect{1700, 900, 1900, 980};
  // Weak: a toaster's params hold its factory.
  std::vector<std::weak_ptr<stub_toaster>> made;

 private:
  IToasterManager* manager_;
};

}  // namespace plx::ui_testing
