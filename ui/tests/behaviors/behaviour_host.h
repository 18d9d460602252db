// A page in a view window that records the element command records it is sent: the view is a child window
// (control id 77) of a top-level frame, its procedure the engine's except for WM_PX_ELEMENT_COMMAND, which it
// copies into `commands` and answers with `answer`. The page's "behavior" names are served from `behaviors`.
//
// Thread safety: the test's thread (the window's); the data loader is process-wide, so one host at a time.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/html_view.h"
#include "ui/behaviors/element_command.h"
#include "ui/tests/common/message_window.h"
#include "ui/tests/support/ui_test_module.h"

namespace plx::ui_testing {

constexpr int k_view_control_id = 77;

class behaviour_host_test : public plx::testing::machine_test {
 public:
  void SetUp() override {
    machine_test::SetUp();
    install_ui_modules(machine());
    frame_ = std::make_unique<message_window>(nullptr);
    ASSERT_NE(frame_->get(), nullptr);
    view_window_ = std::make_unique<message_window>(
        [this](UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
          if (message != WM_PX_ELEMENT_COMMAND) return std::nullopt;
          const auto* record = reinterpret_cast<const PxElementCommandRecord*>(lparam);
          commands.push_back({record->window, record->control_id, record->code, wparam, record->first_text,
                              record->command, record->name, record->extra, record->element});
          return answer;
        },
        true, frame_->get(), k_view_control_id);
    view_ = view_window_->get();
    ASSERT_NE(view_, nullptr);
    resources_.behaviors = behaviors;
    resources_.serve(view_);
    ASSERT_TRUE(plx::testing::load_page(view_, page()));
    root_ = plx::testing::root_of(view_);
  }
  void TearDown() override {
    view_window_.reset();
    frame_.reset();
    HTMLayoutSetDataLoader(nullptr, nullptr);
    machine_test::TearDown();
  }

  virtual std::string page() const = 0;
  HELEMENT find(const wchar_t* id) { return plx::testing::by_id(root_, id); }
  HELEMENT select(const wchar_t* selector) { return plx::testing::select_one(root_, selector); }
  // Routes `code` from `element` as the engine routes a click or selection; true when a handler took it.
  bool send(HELEMENT element, UINT code, UINT_PTR reason = 0) {
    BOOL handled = FALSE;
    EXPECT_EQ(HTMLayoutSendEvent(element, code, element, reason, &handled), HL_OK);
    return handled != FALSE;
  }

  struct received {
    HWND window;
    UINT control_id;
    UINT code;
    WPARAM wparam;
    std::wstring first_text;
    std::wstring command;
    std::wstring name;
    UINT extra;
    HELEMENT element;
  };

  std::map<std::string, ::htmlayout::event_handler*> behaviors;
  std::vector<received> commands;
  LRESULT answer = 1;
  std::unique_ptr<message_window> frame_;
  std::unique_ptr<message_window> view_window_;
  HWND view_ = nullptr;
  HELEMENT root_ = nullptr;
  plx::testing::html_resources resources_;

};

}  // namespace plx::ui_testing
