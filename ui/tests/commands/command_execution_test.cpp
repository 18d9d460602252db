// Page commands carried out on their targets: the application (app, frame, vps), a behaviour by name, a
// hosted child window, a button of a window and the window itself; sequences handed to the invoker, their
// steps reported only by the targets that report, and a step whose window was hidden run without its sender.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "ui/behaviors/px_behav.h"
#include "ui/hosted/hosted_windows.h"
#include "ui/tests/commands/command_fixture.h"

namespace {

using plx::ui_testing::command_test;
using Parts = std::vector<std::wstring>;

std::string Trace(const std::wstring& text) { return plx::strings::to_narrow_utf8(text); }

class RecordingBehav : public PxBehav {
 public:
  explicit RecordingBehav(const char* name) : PxBehav(name, HANDLE_BEHAVIOR_EVENT) {}
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override {
    calls.push_back({id, element, target});
    return answer;
  }
  struct call {
    std::wstring id;
    HELEMENT element;
    HELEMENT target;
  };
  std::vector<call> calls;
  bool answer = true;
};

// What a hosted child's window received of the child_window command.
struct child_message {
  UINT message;
  std::wstring text;
  LPARAM value;
};

std::vector<child_message>& child_messages() {
  static std::vector<child_message> messages;
  return messages;
}
WNDPROC& child_procedure() {
  static WNDPROC procedure = nullptr;
  return procedure;
}
LRESULT CALLBACK RecordChildMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP + 3 || message == WM_APP + 4)
    child_messages().push_back({message, reinterpret_cast<const wchar_t*>(wparam), lparam});
  return CallWindowProcW(child_procedure(), window, message, wparam, lparam);
}

class command_execution_test : public command_test {
 protected:
  bool run(const wchar_t* text, HELEMENT from = nullptr, bool with_core = false, HWND target = nullptr) {
    PxHtm_Command command(text, from, with_core ? &window() : nullptr);
    return command.Execute(target);
  }
  void TearDown() override {
    child_messages().clear();
    command_test::TearDown();
  }
};

TEST_F(command_execution_test, ApplicationTargetsGetTheCommandWithItsSender) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_TARGETS"), 0u);
  const HELEMENT ok = element(L"ok");
  struct Case {
    const wchar_t* text;
    bool answer;
    bool handled;
    Parts app_parts;  // empty: the application's command operation is not called
    Parts vps_parts;
  };
  const Case cases[] = {
      {L"app:go:x", true, true, {L"app", L"go", L"x"}, {}},
      {L"app:go", false, false, {L"app", L"go"}, {}},
      {L"install_from_url:x", true, true, {L"app", L"install_from_url", L"x"}, {}},
      {L"frame:load_page:x", true, true, {L"app", L"load_page", L"x"}, {}},
      {L"load_page:page_status", false, false, {L"frame", L"load_page", L"page_status"}, {}},
      // vps is handled whatever the application answers.
      {L"vps:v", false, true, {}, {L"vps", L"v"}},
      // Fewer than two parts: nothing runs.
      {L"app", true, false, {}, {}},
      {L"vps", true, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.text));
    app().commands.clear();
    app().vps.clear();
    app().answer = c.answer;
    EXPECT_EQ(run(c.text, ok, true), c.handled);
    const auto& got = c.vps_parts.empty() ? app().commands : app().vps;
    const Parts& want = c.vps_parts.empty() ? c.app_parts : c.vps_parts;
    EXPECT_EQ(app().commands.size() + app().vps.size(), want.empty() ? 0u : 1u);
    if (want.empty() || got.empty()) continue;
    EXPECT_EQ(got[0].parts, want);
    EXPECT_EQ(got[0].element, ok);
    EXPECT_EQ(got[0].core, &window());
    EXPECT_EQ(got[0].window, window().GetHwnd());
  }
  // Without a core the window is the element's root window.
  app().commands.clear();
  EXPECT_TRUE(run(L"app:go", ok));
  ASSERT_EQ(app().commands.size(), 1u);
  EXPECT_EQ(app().commands[0].window, window().GetHwnd());
  EXPECT_EQ(app().commands[0].core, nullptr);
}

TEST_F(command_execution_test, UnknownTargetsAndEmptyCommandsAreNotHandled) {
  PxHtm_Command unknown(L"app:x", nullptr, nullptr);
  unknown.parts = {L"nowhere", L"x"};
  EXPECT_FALSE(unknown.Execute(window().GetHwnd()));
  PxHtm_Command empty(nullptr, nullptr, nullptr);
  EXPECT_FALSE(empty.Execute(window().GetHwnd()));
  EXPECT_TRUE(app().commands.empty());
  EXPECT_TRUE(window().offered.empty());
}

TEST_F(command_execution_test, ThisWindowRedrawsWithoutACoreAndHandsOtherNamesToTheCore) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_TARGETS"), 0u);
  struct Case {
    const wchar_t* text;
    bool with_core;
    bool takes;
    bool handled;
    bool offered;
  };
  const Case cases[] = {
      {L"this_window:redraw", false, false, true, false},
      {L"this_window:redraw", true, true, true, false},
      {L"this_window:close", false, true, false, false},
      // The core's answer does not change the result.
      {L"this_window:close", true, false, true, true},
      {L"this_window:close", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.text) + (c.with_core ? " with a core" : " without a core"));
    window().offered.clear();
    window().takes_commands = c.takes;
    EXPECT_EQ(run(c.text, nullptr, c.with_core, window().GetHwnd()), c.handled);
    EXPECT_EQ(window().offered, c.offered ? std::vector<std::wstring>{c.text} : std::vector<std::wstring>{});
  }
}

TEST_F(command_execution_test, ClickButtonClicksTheFirstMatchOrClosesAWindowWithoutACore) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_TARGETS"), 0u);
  const HWND hwnd = window().GetHwnd();
  EXPECT_TRUE(run(L"click_button:#ok", nullptr, false, hwnd));
  EXPECT_TRUE(run(L"click_button:button", nullptr, false, hwnd));
  EXPECT_TRUE(run(L"click_button:#nothing", nullptr, false, hwnd));
  // The click reaches the page's own click handling: the button's command is offered to the core.
  EXPECT_EQ(window().offered, (std::vector<std::wstring>{L"app:ok_clicked", L"app:ok_clicked"}));

  // A disabled window, or none, is not clicked and the command is not handled.
  window().offered.clear();
  EnableWindow(hwnd, FALSE);
  EXPECT_FALSE(run(L"click_button:#ok", nullptr, false, hwnd));
  EnableWindow(hwnd, TRUE);
  EXPECT_FALSE(run(L"click_button:#ok", nullptr, false, nullptr));
  EXPECT_TRUE(window().offered.empty());

  const HWND plain = plain_window();
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(run(L"click_button:#ok", nullptr, false, plain));
  EXPECT_FALSE(IsWindow(plain));
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(command_execution_test, ChildWindowReachesTheHostedChildNamedByItsElement) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_TARGETS"), 0u);
  const HELEMENT host = element(L"child");
  const std::wstring key = plx::testing::attribute_of(host, "p");
  const HWND child = plx::ui::hosted::FindHostedWindow(key);
  ASSERT_NE(child, nullptr);
  child_procedure() = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordChildMessage)));
  const HELEMENT item = element(L"item");
  const HELEMENT menu = element(L"menu");

  struct Case {
    const wchar_t* text;
    HELEMENT from;
    bool send_mode;
    LPARAM value;
    std::vector<UINT> messages;
  };
  const Case cases[] = {
      {L"child_window:PxHtm_Child:hello", item, false, 0, {WM_APP + 3}},
      {L"child_window:PxHtm_Child:hello", item, true, 42, {WM_APP + 4}},
      {L"child_window:PxHtm_Child:`a:b`", element(L"ok"), false, 0, {WM_APP + 3}},
      // Without a third part, an unknown type or a command without an element nothing is sent.
      {L"child_window:PxHtm_Child", item, false, 0, {}},
      {L"child_window:Unknown:hello", item, false, 0, {}},
      {L"child_window:PxHtm_Child:hello", nullptr, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.text));
    child_messages().clear();
    PxHtm_Command command(c.text, c.from, nullptr);
    EXPECT_TRUE(command.Execute(nullptr, c.send_mode, c.value));
    ASSERT_EQ(child_messages().size(), c.messages.size());
    if (c.messages.empty()) continue;
    EXPECT_EQ(child_messages()[0].message, c.messages[0]);
    EXPECT_EQ(child_messages()[0].text, command.parts[2]);
    EXPECT_EQ(child_messages()[0].value, c.value);
  }

  // A popup around the element is hidden before the post; a send leaves it shown.
  ASSERT_EQ(HTMLayoutShowPopup(menu, element(L"ok"), 2), HL_OK);
  ASSERT_NE(plx::testing::state_of(menu) & STATE_POPUP, 0u);
  child_messages().clear();
  EXPECT_TRUE(run(L"child_window:PxHtm_Child:hello", item));
  EXPECT_EQ(plx::testing::state_of(menu) & STATE_POPUP, 0u);
  ASSERT_EQ(HTMLayoutShowPopup(menu, element(L"ok"), 2), HL_OK);
  PxHtm_Command send(L"child_window:PxHtm_Child:hello", item, nullptr);
  EXPECT_TRUE(send.Execute(nullptr, true, 7));
  EXPECT_NE(plx::testing::state_of(menu) & STATE_POPUP, 0u);
  EXPECT_EQ(child_messages().size(), 2u);

  // "p" as markup may write it: only a key of a live hosted window reaches one, never an address.
  const std::wstring address = std::to_wstring(reinterpret_cast<std::uintptr_t>(CWnd::FromHandlePermanent(child)));
  for (const std::wstring& forged : {std::wstring(), std::wstring(L"0"), std::wstring(L"abc"), address,
                                     std::to_wstring(reinterpret_cast<std::uintptr_t>(child)), key + L"0"}) {
    SCOPED_TRACE(Trace(forged));
    child_messages().clear();
    HTMLayoutSetAttributeByName(host, "p", forged.c_str());
    EXPECT_TRUE(run(L"child_window:PxHtm_Child:hello", item));
    EXPECT_TRUE(child_messages().empty());
  }
  HTMLayoutSetAttributeByName(host, "p", key.c_str());
  child_messages().clear();
  EXPECT_TRUE(run(L"child_window:PxHtm_Child:hello", item));
  EXPECT_EQ(child_messages().size(), 1u);
  SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(child_procedure()));
}

TEST_F(command_execution_test, BehaviourByItsAnsiNameGetsTheRestOfTheCommand) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_TARGETS"), 0u);
  auto test = std::make_unique<RecordingBehav>("Behav_Test");
  auto ansi = std::make_unique<RecordingBehav>("Behav_\xC4");  // "Behav_Ä" in code page 1252
  RecordingBehav* test_behaviour = test.get();
  RecordingBehav* ansi_behaviour = ansi.get();
  app().AddBehaviour(std::move(test));
  app().AddBehaviour(std::move(ansi));
  app().AddBehaviour(std::make_unique<htmlayout::behavior>(HANDLE_BEHAVIOR_EVENT, "Plain"));
  const HELEMENT ok = element(L"ok");

  struct Case {
    const wchar_t* text;
    bool answer;
    bool handled;
    RecordingBehav* called;
    const wchar_t* id;
  };
  const Case cases[] = {
      {L"behavior:Behav_Test:do:x", true, true, test_behaviour, L"do:x"},
      {L"behavior:Behav_Test:do", false, false, test_behaviour, L"do"},
      {L"behavior:Behav_Test", true, true, test_behaviour, L""},
      {L"behavior:Behav_\u00C4:go", true, true, ansi_behaviour, L"go"},
      // Names are compared exactly; a behaviour that is no framework behaviour takes no command.
      {L"behavior:behav_test:go", true, false, nullptr, nullptr},
      {L"behavior:Plain:go", true, false, nullptr, nullptr},
      {L"behavior:Nobody:go", true, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.text));
    test_behaviour->calls.clear();
    ansi_behaviour->calls.clear();
    test_behaviour->answer = ansi_behaviour->answer = c.answer;
    EXPECT_EQ(run(c.text, ok), c.handled);
    EXPECT_EQ(test_behaviour->calls.size(), c.called == test_behaviour ? 1u : 0u);
    EXPECT_EQ(ansi_behaviour->calls.size(), c.called == ansi_behaviour ? 1u : 0u);
    if (!c.called || c.called->calls.empty()) continue;
    EXPECT_EQ(c.called->calls[0].id, c.id);
    EXPECT_EQ(c.called->calls[0].element, ok);
    EXPECT_EQ(c.called->calls[0].target, ok);
  }
  EXPECT_TRUE(app().commands.empty());
}

TEST_F(command_execution_test, SequencesRunStepByStepThroughTheInvoker) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_TARGETS"), 0u);
  const HWND hwnd = window().GetHwnd();
  PxHtm_Command sequence(L"{app:first}\n\t{app:second}", element(L"ok"), &window());
  EXPECT_TRUE(sequence.Execute(hwnd));
  EXPECT_TRUE(app().commands.empty());  // the steps run from posted messages
  pump();
  EXPECT_EQ(app().names(), (std::vector<std::wstring>{L"first", L"second"}));
  EXPECT_EQ(step_windows(), (std::vector<HWND>{hwnd, hwnd}));
  for (const auto& received : app().commands) {
    EXPECT_EQ(received.element, element(L"ok"));
    EXPECT_EQ(received.core, &window());
  }
  EXPECT_EQ(app().FindSequence(0), nullptr);
}

TEST_F(command_execution_test, OnlyTheReportingTargetsStartTheNextStep) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_TARGETS"), 0u);
  app().AddBehaviour(std::make_unique<RecordingBehav>("Behav_Test"));
  struct Case {
    const wchar_t* first;
    bool next_runs;
  };
  const Case cases[] = {
      {L"app:x", true},
      {L"vps:x", true},
      {L"shell_exec:nothing", true},
      {L"child_window:PxHtm_Child:m", true},
      {L"click_button:#nothing", true},
      {L"this_window:redraw", true},
      {L"this_window:other", false},
      {L"behavior:Behav_Test:x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.first));
    app().commands.clear();
    const std::wstring text = std::wstring(L"{") + c.first + L"}{app:after}";
    PxHtm_Command sequence(text.c_str(), element(L"ok"), &window());
    EXPECT_TRUE(sequence.Execute(window().GetHwnd()));
    pump();
    const std::vector<std::wstring> names = app().names();
    EXPECT_EQ(std::count(names.begin(), names.end(), L"after"), c.next_runs ? 1 : 0);
  }

  // A step that suppresses its report starts nothing either.
  app().commands.clear();
  PxHtm_Command quiet(L"{app:quiet}{app:after}", nullptr, &window());
  EXPECT_TRUE(quiet.Execute(window().GetHwnd()));
  const int id = static_cast<int>(std::size(cases));
  ASSERT_NE(app().FindSequence(id), nullptr);
  app().FindSequence(id)->commands.front()->no_step_report = true;
  pump();
  EXPECT_EQ(app().names(), (std::vector<std::wstring>{L"quiet"}));
}

TEST_F(command_execution_test, AStepWhoseWindowWasHiddenRunsWithoutItsSender) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_TARGETS"), 0u);
  const HWND hwnd = window().GetHwnd();
  PxHtm_Command sequence(L"{app:shown}{app:hidden}", element(L"ok"), &window());
  EXPECT_TRUE(sequence.Execute(hwnd));
  // The first step runs while the window shows, the second after it was hidden.
  MSG step{};
  ASSERT_TRUE(PeekMessageW(&step, runner(), WM_PX_SEQUENCE_STEP, WM_PX_SEQUENCE_STEP, PM_REMOVE));
  DispatchMessageW(&step);
  ShowWindow(hwnd, SW_HIDE);
  pump();
  ASSERT_EQ(app().names(), (std::vector<std::wstring>{L"shown", L"hidden"}));
  EXPECT_EQ(app().commands[0].element, element(L"ok"));
  EXPECT_EQ(app().commands[0].core, &window());
  EXPECT_EQ(app().commands[1].element, nullptr);
  EXPECT_EQ(app().commands[1].core, nullptr);
  EXPECT_EQ(app().commands[1].window, nullptr);
}

TEST_F(command_execution_test, AStepThatClosedItsWindowPassesNoWindowOn) {
  const HWND plain = plain_window();
  ASSERT_NE(plain, nullptr);
  PxHtm_Command sequence(L"{click_button:#ok}{app:after}", nullptr, nullptr);
  EXPECT_TRUE(sequence.Execute(plain));
  pump();
  EXPECT_FALSE(IsWindow(plain));
  EXPECT_EQ(app().names(), (std::vector<std::wstring>{L"after"}));
  EXPECT_EQ(step_windows(), (std::vector<HWND>{plain, nullptr}));
}

}  // namespace
