// The setup frame page under test: the running GUI's window with res:setup and its page behaviour, pages shown
// from the GUI thread (nothing waits for them) or from the engine thread (the test's, which then waits for
// the answer while a watcher thread acts), clicks by the HTML engine (synchronous, on the GUI thread) or by a
// person (the machine's input road, for clicks that open a box), the GUI events of the run recorded.
//
// Thread safety: the test's thread is the engine thread; elements are read and clicked on the GUI thread.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_bridge.h"
#include "platform/gui/inspection/remote_input.h"
#include "telemetry/events/tests/event_doubles.h"
#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/tests/support/open_box_probe.h"
#include "ui/setup/tests/support/page_watcher.h"
#include "ui/setup/tests/support/setup_window_fixture.h"
#include "ui/window/element_lookup.h"

namespace plx::setup_testing {

// A question page outside the window's page table: the bare frame, bound to the frame's behaviour (the intro
// page binds its own behaviour and hides the frame's button bar).
inline constexpr std::int32_t k_bare_page = plx::mervik::kPageToolbarOffer + 1;

class frame_page_test : public setup_window_test {
 protected:
  void SetUp() override {
    setup_gui_test::SetUp();
    if (HasFatalFailure()) return;
    // The event manager's module reads the machine: made once the machine is attached.
    recorded_ = std::make_unique<plx::event_manager::testing::RecordedManager>();
    storage.SetEventManager(std::make_shared<EventManager>(recorded_->manager));
    ASSERT_TRUE(start_gui());
    ASSERT_NE(hwnd(), nullptr);
  }
  void TearDown() override {
    stop_gui();
    storage.SetEventManager(nullptr);
    recorded_.reset();
    setup_window_test::TearDown();
  }

  // Shows (or reloads) `page` as the window's own reload does: nothing waits for its answer.
  void show(std::int32_t page) {
    ASSERT_EQ(SendMessageW(hwnd(), plx::mervik::kSetupShowPage, static_cast<WPARAM>(page), 0), 1);
  }
  // The engine thread's page call of `page`; `while_shown` runs on a watcher thread once the page is loaded.
  // The bridge's answer (-1 when the page never came).
  std::int32_t show_and_wait(std::int32_t page, const std::function<void()>& while_shown) {
    page_watcher watcher(window(), while_shown);
    const std::int32_t answer = plx::mervik::SetupGuiShowPage(page);
    return watcher.join() ? answer : -1;
  }

  // The HTML engine's click of the element (as the element's DO_CLICK method): done when this returns.
  void engine_click(const wchar_t* id) {
    gui([&] {
      HL_METHOD_PARAMS click{DO_CLICK};
      if (HELEMENT e = window()->GetElementById(id)) HTMLayoutCallBehaviorMethod(e, &click);
    });
  }
  // A person's click in the middle of the element; its handling runs later on the GUI thread.
  void person_click(const wchar_t* id) {
    const std::optional<RECT> where = box(id);
    ASSERT_TRUE(where) << "no element to click";
    ASSERT_TRUE(input_taken(plx::platform::detail::deliver_click(hwnd(), (where->left + where->right) / 2,
                                                                 (where->top + where->bottom) / 2,
                                                                 plx::platform::detail::input_action::click)));
  }
  // The quit question (or any box) the window has open, once it has completed its page.
  std::optional<open_box> open_question() { return look_at_open_box(*window(), &on_gui); }

  std::wstring text(const wchar_t* id) {
    std::wstring value = L"<no element>";
    gui([&] {
      if (HELEMENT e = window()->GetElementById(id)) value = plx::ui::window::InnerText(e);
    });
    return value;
  }
  // The control value as text (the title's).
  std::wstring value(const wchar_t* id) {
    std::wstring result = L"<no element>";
    gui([&] {
      HL_VALUE v{};
      if (HELEMENT e = window()->GetElementById(id); e && HTMLayoutControlGetValue(e, &v) == HL_OK)
        result = v.type == HL_T_STRING && v.string_value ? v.string_value : L"<not text>";
    });
    return result;
  }
  bool has(const wchar_t* id, const char* name) { return attribute(id, name).has_value(); }

  // The application's frame behaviour (row 4 of its list).
  static PxBehav_Setup* frame_behaviour() {
    for (const auto& b : app()->Behaviours())
      if (std::string(b->name) == "PxBehav_Setup") return dynamic_cast<PxBehav_Setup*>(b.get());
    return nullptr;
  }
  // The answer of the page behaviour bound now (the frame's or the page's own that took its place), read on
  // the GUI thread; -1 when none is bound.
  std::int32_t frame_answer() {
    std::int32_t answer = -1;
    gui([&] {
      for (const auto& b : app()->Behaviours())
        if (auto* page = dynamic_cast<PxBehav_Setup*>(b.get()); page && page->IsAttached()) {
          answer = page->Answer();
          break;
        }
    });
    return answer;
  }
  bool answer_event_set() const { return WaitForSingleObject(window()->PageAnswerEvent(), 0) == WAIT_OBJECT_0; }

  // The GUI events delivered since the last call, as their types ("1.2.9").
  // Every GUI event of the run so far.
  std::vector<std::shared_ptr<const plx::event_manager::IEvent>> all_gui_events() { return recorded_->Events(); }
  std::vector<std::string> gui_events() {
    std::vector<std::string> all = recorded_->Types();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_events_, all.size())), all.end());
    seen_events_ = all.size();
    return fresh;
  }

 private:
  std::unique_ptr<plx::event_manager::testing::RecordedManager> recorded_;
  std::size_t seen_events_ = 0;
};

}  // namespace plx::setup_testing
