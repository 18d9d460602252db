// A machine for the toaster tests: a 1024 × 768 display with a 40-pixel taskbar on the edge a case asks for (right to
// left or not) and the user's notification state it asks for, a clock a hundred times faster than real time, the test
// pages module as the framework's resource handle (the test toaster's template), and a toaster manager with a factory
// of test toasters. The toasters live on the test's own thread, whose messages `wait` pumps until a condition holds on
// the machine clock.
//
// Thread safety: the test's main thread only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/machine/machine.h"
#include "tests/support/gui_thread.h"
#include "tests/support/machine_fixture.h"
#include "ui/common/popups/toaster_manager.h"
#include "ui/common/window_utils.h"
#include "ui/tests/support/ui_test_module.h"
#include "ui/tests/toasters/test_toaster.h"

namespace plx::ui_testing {

using plx::common_ui::TaskBarPlacement;
using plx::common_ui::popups::ToasterParams;

struct taskbar_case {
  const char* edge;  // "bottom", "top", "left", "right"
  bool rtl;
  TaskBarPlacement placement;
  RECT work;  // the work area the taskbar leaves on the 1024 × 768 screen
};

// The four edges, and a right-to-left taskbar at the bottom (toasters then sit at the left end).
inline const taskbar_case k_taskbars[] = {
    {"bottom", false, TaskBarPlacement::Bottom, {0, 0, 1024, 728}},
    {"top", false, TaskBarPlacement::Top, {0, 40, 1024, 768}},
    {"left", false, TaskBarPlacement::Left, {40, 0, 1024, 768}},
    {"right", false, TaskBarPlacement::Right, {0, 0, 984, 768}},
    {"bottom", true, TaskBarPlacement::Bottom, {0, 0, 1024, 728}},
};

inline bool vertical(TaskBarPlacement p) { return p == TaskBarPlacement::Top || p == TaskBarPlacement::Bottom; }

// Where a toaster of `size` lies with `offset` pixels of stack between it and the taskbar edge: fully shown, or hidden
// (its slide-in start and slide-out end).
inline RECT toaster_rect(const taskbar_case& c, SIZE size, int offset, bool shown) {
  const RECT& w = c.work;
  LONG x = c.rtl ? w.left : w.right - size.cx;
  LONG y = w.bottom - size.cy;
  switch (c.placement) {
    case TaskBarPlacement::Bottom:
      y = w.bottom - offset - (shown ? size.cy : 0);
      break;
    case TaskBarPlacement::Top:
      y = w.top + offset - (shown ? 0 : size.cy);
      break;
    case TaskBarPlacement::Right:
      x = w.right - offset - (shown ? size.cx : 0);
      break;
    case TaskBarPlacement::Left:
      x = w.left + offset - (shown ? 0 : size.cx);
      break;
  }
  return {x, y, x + size.cx, y + size.cy};
}

inline std::string text_of(const RECT& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "]";
}

inline bool same_rect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

inline RECT window_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

class toaster_bench {
 public:
  static constexpr double k_time_scale = 100;

  explicit toaster_bench(const taskbar_case& taskbar, int notification_state = 5, SIZE size = {200, 300})
      : taskbar_(taskbar), machine_(profile_of(taskbar, notification_state)) {
    install_ui_modules(machine_);
    pages_ = LoadLibraryExW(k_test_pages, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(pages_, nullptr);
    saved_resources_ = AfxGetResourceHandle();
    AfxSetResourceHandle(pages_);
    factory_ = std::make_shared<TestToasterFactory>(&manager_, size);
  }
  ~toaster_bench() {
    manager_.DestroyAll();
    factory_->DestroyWindows();
    factory_->Forget();
    AfxSetResourceHandle(saved_resources_);
    if (pages_) FreeLibrary(pages_);
  }
  toaster_bench(const toaster_bench&) = delete;
  toaster_bench& operator=(const toaster_bench&) = delete;

  // Params that the factory serves, shown for good unless `display_seconds` is set.
  ToasterParams params(int display_seconds = 0) const {
    ToasterParams p = ToasterParams::InitDefaults(1, 0);
    p.display_seconds = display_seconds;
    p.factory = factory_;
    return p;
  }

  // A toaster through the manager, shown; the factory's index of it.
  std::size_t show(const ToasterParams& p, int slide_in_ms = 200, int display_ms = 0, int slide_out_ms = 200,
                   int step = 16) {
    const std::shared_ptr<IToaster> made = manager_.DoToasterMessage(p);
    EXPECT_NE(made, nullptr);
    const std::size_t index = factory_->made().size() - 1;
    if (made) factory_->at(index).Show(slide_in_ms, display_ms, slide_out_ms, step);
    return index;
  }

  // Pumps this thread's messages until `condition` holds; false after `machine_ms` without it (by default
  // 50 machine minutes, half a real minute: a loaded machine may stall this thread for long).
  bool wait(const std::function<bool()>& condition, DWORD machine_ms = 3000000) {
    return plx::testing::wait_for_gui(condition, machine_ms);
  }
  // Until the toaster is or was in `state`: one pump may run a whole slide, so a passing state is found in the
  // journal of the ticks (the only place besides the test's own calls where a toaster's state changes).
  bool wait_for_state(std::size_t toaster, ToasterState state) {
    return wait([&] { return reached(toaster, state); });
  }
  bool reached(std::size_t toaster, ToasterState state) const {
    if (factory_->at(toaster).GetState() == state) return true;
    for (const toaster_tick& tick : factory_->ticks()) {
      if (toaster < tick.states.size() && tick.states[toaster] == state) return true;
    }
    return false;
  }
  bool wait_until_gone(std::size_t toaster) {
    return wait([&] { return factory_->at(toaster).GetSafeHwnd() == nullptr; });
  }

  const taskbar_case& taskbar() const { return taskbar_; }
  plx::common_ui::popups::ToasterManager& manager() { return manager_; }
  TestToasterFactory& factory() { return *factory_; }
  TestToaster& toaster(std::size_t index) { return factory_->at(index); }

 private:
  static plx::platform::machine_profile profile_of(const taskbar_case& taskbar, int notification_state) {
    plx::platform::machine_profile p;
    p.time_scale = k_time_scale;
    p.document["display"]["width"] = 1024;
    p.document["display"]["height"] = 768;
    Json::Value bar;
    bar["edge"] = taskbar.edge;
    bar["size"] = 40;
    bar["rtl"] = taskbar.rtl;
    p.document["desktop"]["taskbar"] = bar;
    p.document["desktop"]["notification_state"] = notification_state;
    return p;
  }

  taskbar_case taskbar_;
  plx::testing::temp_machine machine_;
  HMODULE pages_ = nullptr;
  HINSTANCE saved_resources_ = nullptr;
  plx::common_ui::popups::ToasterManager manager_;
  std::shared_ptr<TestToasterFactory> factory_;
};

}  // namespace plx::ui_testing
