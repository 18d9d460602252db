// The progress window's buttons on the real GUI thread: cancel (and Esc) asks the quit question over the
// window, whose yes raises the hub's cancel flag and reports the closed window, closing the toaster unless
// the debug switch keeps it; the hub's end of cancelling, and the window's owner letting it go, close an
// open question with cancel; close and continue hide the window into the tray icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "telemetry/events/tests/event_doubles.h"
#include "ui/setup/pages/progress/setup_tray_icon.h"
#include "ui/setup/tests/support/open_box_probe.h"
#include "ui/setup/tests/toaster/progress_toaster_fixture.h"

namespace {

using plx::common_ui::popups::ToasterState;
using plx::event_manager::testing::RecordedManager;
using plx::setup_testing::look_at_open_box;
using plx::setup_testing::open_box;
using plx::setup_testing::progress_toaster_test;

class ProgressWndButtonsTest : public progress_toaster_test {
 protected:
  void SetUp() override {
    progress_toaster_test::SetUp();
    if (HasFatalFailure()) return;
    // The event manager's module reads the machine: made once the machine is attached.
    recorded_ = std::make_unique<RecordedManager>();
    storage.SetEventManager(std::make_shared<EventManager>(recorded_->manager));
    storage.cancelable_install = true;
  }
  void TearDown() override {
    stop_toasters_and_gui();
    storage.SetEventManager(nullptr);
    recorded_.reset();
    progress_toaster_test::TearDown();
  }

  // A toaster at rest with its cancel button shown.
  ProgressWnd& shown_toaster() {
    ProgressWnd& toaster = show_toaster();
    EXPECT_TRUE(eventually([&] { return toaster_state(toaster) == ToasterState::Shown; }));
    EXPECT_FALSE(hidden(toaster, L"cancel"));
    return toaster;
  }
  // The quit question once it has completed its page; fails the test when none comes.
  open_box quit_question() {
    const auto box = look_at_open_box(*window(), [](const std::function<void()>& call) { return on_gui(call); });
    EXPECT_TRUE(box.has_value()) << "no quit question";
    return box.value_or(open_box{});
  }
  // The box is gone and the window's handling of the answer has run: it marks the question closed on
  // return from the box and then acts without taking messages, so the GUI call that sees the mark gone
  // comes after the whole handling.
  bool question_answered(ProgressWnd& toaster) {
    return eventually([&] {
      bool open = true;
      gui([&] { open = toaster.QuitQuestionOpen(); });
      return !open && window()->ModalDialog() == nullptr;
    });
  }
  // The dotted types of what was reported since the last call.
  std::vector<std::string> take_types() {
    std::vector<std::string> types = recorded_->Types();
    recorded_->consumer->Clear();
    return types;
  }
  bool window_closed_reported() {
    const std::vector<std::string> types = take_types();
    return std::find(types.begin(), types.end(), "1.2.9") != types.end();
  }

 private:
  std::unique_ptr<RecordedManager> recorded_;
};

TEST_F(ProgressWndButtonsTest, CancelAsksTheQuitQuestionOverTheToaster) {
  struct ask_case {
    const char* how;
    bool by_escape;
  };
  for (const ask_case& c : {ask_case{"the cancel button", false}, ask_case{"Esc", true}}) {
    SCOPED_TRACE(c.how);
    ProgressWnd& toaster = shown_toaster();
    const HWND toaster_window = handle(toaster);
    if (c.by_escape)
      SendMessageW(toaster_window, WM_KEYDOWN, VK_ESCAPE, 0);
    else
      click(toaster, L"cancel");
    const open_box box = quit_question();
    EXPECT_EQ(box.text, L"Do you want to quit setup?");
    EXPECT_EQ(box.title, L"Question");
    EXPECT_NE(box.text_small_html.find("(You can run the setup later again and finish the installation)"),
              std::string::npos)
        << box.text_small_html;
    EXPECT_EQ(box.buttons, (std::vector<std::wstring>{L"yes", L"no"}));
    EXPECT_EQ(GetWindow(box.window, GW_OWNER), toaster_window);
    EXPECT_TRUE(box.topmost);
    EXPECT_NE(attribute(toaster, L"body", "msgbox"), L"<none>");
    bool open = false;
    gui([&] { open = toaster.QuitQuestionOpen(); });
    EXPECT_TRUE(open);
    EXPECT_TRUE(plx::setup_testing::press_button(box, L"no"));
    EXPECT_TRUE(question_answered(toaster));
    EXPECT_TRUE(IsWindow(toaster_window));
    EXPECT_FALSE(hub_cancelled());
    release_toaster();
  }
}

TEST_F(ProgressWndButtonsTest, EscWithTheCancelButtonHiddenAsksNothing) {
  storage.cancelable_install = false;
  ProgressWnd& toaster = show_toaster();
  const HWND toaster_window = handle(toaster);
  ASSERT_TRUE(hidden(toaster, L"cancel"));
  SendMessageW(toaster_window, WM_KEYDOWN, VK_ESCAPE, 0);
  // A copy that shows a percent reported after the key has run after anything the key posted.
  hub->SetPosition0(12, 0);
  EXPECT_TRUE(eventually([&] { return text(toaster, L"percent") == L"12%"; }));
  EXPECT_EQ(window()->ModalDialog(), nullptr);
  EXPECT_TRUE(IsWindow(toaster_window));
}

TEST_F(ProgressWndButtonsTest, YesRaisesTheCancelFlagAndClosesTheToasterUnlessDebugKeepsIt) {
  struct answer_case {
    const wchar_t* button;
    bool debug;
    bool cancelled;
    bool toaster_stays;
  };
  const answer_case cases[] = {
      {L"yes", false, true, false},
      {L"yes", true, true, true},
      {L"no", false, false, true},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button << ", debug " << c.debug);
    hub->ClearCancel();
    take_types();  // forgets what earlier cases reported
    storage.debug = c.debug;
    ProgressWnd& toaster = shown_toaster();
    const HWND toaster_window = handle(toaster);
    click(toaster, L"cancel");
    const open_box box = quit_question();
    ASSERT_TRUE(plx::setup_testing::press_button(box, c.button));
    EXPECT_TRUE(question_answered(toaster));
    EXPECT_EQ(hub_cancelled(), c.cancelled);
    EXPECT_EQ(window_closed_reported(), c.cancelled);
    if (c.toaster_stays) {
      // Several copies later it is still at rest.
      hub->SetPosition0(33, 0);
      EXPECT_TRUE(eventually([&] { return text(toaster, L"percent") == L"33%"; }));
      EXPECT_TRUE(IsWindowVisible(toaster_window));
      EXPECT_EQ(toaster_state(toaster), ToasterState::Shown);
    } else {
      EXPECT_TRUE(eventually([&] { return !IsWindow(toaster_window); }));
    }
    hub->SetPosition0(0, 0);
    release_toaster();
  }
}

TEST_F(ProgressWndButtonsTest, TheEndOfCancellingClosesAnOpenQuitQuestionWithCancel) {
  ProgressWnd& toaster = shown_toaster();
  const HWND toaster_window = handle(toaster);
  click(toaster, L"cancel");
  quit_question();
  hub->EnableCancel(false);
  EXPECT_TRUE(question_answered(toaster));
  EXPECT_FALSE(hub_cancelled());
  EXPECT_FALSE(window_closed_reported());
  EXPECT_TRUE(IsWindow(toaster_window));
  EXPECT_TRUE(eventually([&] { return hidden(toaster, L"cancel") && hidden(toaster, L"continue"); }));
}

TEST_F(ProgressWndButtonsTest, LettingTheWindowGoWhileTheQuitQuestionIsOpenClosesTheQuestion) {
  ProgressWnd& toaster = shown_toaster();
  click(toaster, L"cancel");
  const HWND box = quit_question().window;
  ASSERT_NE(box, nullptr);
  // The owner lets the window go from inside the question's loop (as a page change would).
  release_toaster();
  EXPECT_TRUE(eventually([] { return window()->ModalDialog() == nullptr; }));
  EXPECT_FALSE(IsWindow(box));
  // The question's caller has returned into the gone window's code by now (the sanitizer's report).
  gui([] {});
  EXPECT_FALSE(hub_cancelled());
  EXPECT_FALSE(window_closed_reported());
}

TEST_F(ProgressWndButtonsTest, CloseAndContinueHideTheToasterIntoTheTrayIcon) {
  for (const wchar_t* button : {L"close", L"continue"}) {
    SCOPED_TRACE(testing::Message() << "button " << button);
    gui([] { setup_tray::Remove(); });
    storage.start_type = 3;
    ProgressWnd& toaster = shown_toaster();
    const HWND toaster_window = handle(toaster);
    click(toaster, button);
    EXPECT_TRUE(eventually([&] { return !IsWindow(toaster_window); }));
    EXPECT_EQ(storage.start_type, 4);
    bool tray = false;
    gui([&] { tray = setup_tray::Exists(); });
    EXPECT_TRUE(tray);
    EXPECT_FALSE(hub_cancelled());
    release_toaster();
  }
}

}  // namespace
