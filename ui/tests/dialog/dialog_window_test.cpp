// The dialog's window: its styles from the style flags, its window class, the inactive mark of frameless
// dialogs, the focus handed to a live hosted child on activation, the element command message, the show
// operations' state and arguments, and the normal frame a running screen reader gives it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/gui_input.h"
#include "tests/support/program_standin.h"
#include "ui/app/px_app.h"
#include "ui/behaviors/element_command.h"
#include "ui/hosted/hosted_windows.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/tests/dialog/dialog_fixture.h"

namespace {

using namespace plx::ui_testing;
using plx::testing::pump_messages;

constexpr UINT kFrameless = PxHtm_Dialog::kFrameless;
constexpr UINT kResizable = PxHtm_Dialog::kResizable;

using dialog_window_test = dialog_test;

TEST_F(dialog_window_test, StyleFlagsGiveTheWindowsStyles) {
  constexpr LONG kClip = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  struct row {
    const char* what;
    UINT flags;
    LONG style_set;
    LONG style_clear;
    LONG ex_set;
    LONG ex_clear;
  };
  const row rows[] = {
      {"resizable", kFrameless | kResizable, kClip | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0,
       WS_EX_LAYERED},
      {"fixed", kFrameless, kClip | WS_MINIMIZEBOX, WS_THICKFRAME | WS_MAXIMIZEBOX, 0, WS_EX_LAYERED},
      {"layered", kFrameless | PxHtm_Dialog::kLayered, kClip, WS_THICKFRAME, WS_EX_LAYERED, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", r.flags), nullptr);
    const LONG style = GetWindowLongW(hwnd(), GWL_STYLE);
    const LONG ex_style = GetWindowLongW(hwnd(), GWL_EXSTYLE);
    EXPECT_EQ(style & r.style_set, r.style_set);
    EXPECT_EQ(style & r.style_clear, 0);
    EXPECT_EQ(ex_style & r.ex_set, r.ex_set);
    EXPECT_EQ(ex_style & r.ex_clear, 0);
  }
}

TEST_F(dialog_window_test, TheWindowClassDoubleClicksAndRedrawsAndTheCreateParametersLoseTheirBorders) {
  test_dialog dialog(kFrameless, nullptr, nullptr);
  CREATESTRUCTW cs{};
  cs.style = WS_POPUP | WS_BORDER | WS_VISIBLE;
  cs.dwExStyle = WS_EX_CLIENTEDGE | WS_EX_TOPMOST;
  ASSERT_TRUE(dialog.PreCreateWindow(cs));
  EXPECT_EQ(cs.style, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(cs.dwExStyle, static_cast<DWORD>(WS_EX_TOPMOST));
  ASSERT_NE(cs.lpszClass, nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  ASSERT_TRUE(GetClassInfoExW(AfxGetInstanceHandle(), cs.lpszClass, &window_class));
  EXPECT_EQ(window_class.style, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
  EXPECT_EQ(window_class.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  CREATESTRUCTW again{};
  ASSERT_TRUE(dialog.PreCreateWindow(again)) << "the class registered once serves again";
  EXPECT_STREQ(again.lpszClass, cs.lpszClass);
}

TEST_F(dialog_window_test, DeactivationAndDisablingMarkAFramelessDialogsBodyInactive) {
  for (const UINT flags : {kFrameless, 0u}) {
    SCOPED_TRACE(flags ? "frameless" : "with a child host");
    ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", flags), nullptr);
    const std::wstring marked = flags ? L"" : L"<none>";
    ASSERT_EQ(GetActiveWindow(), hwnd());
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
    SetActiveWindow(other.GetSafeHwnd());
    pump_messages();
    EXPECT_EQ(attribute(L"body", "na"), marked) << "deactivated";
    SetActiveWindow(hwnd());
    pump_messages();
    EXPECT_EQ(attribute(L"body", "na"), L"<none>") << "active again";
    EnableWindow(hwnd(), FALSE);
    EXPECT_EQ(attribute(L"body", "na"), marked) << "disabled";
    EnableWindow(hwnd(), TRUE);
    EXPECT_EQ(attribute(L"body", "na"), L"<none>") << "enabled";
    other.DestroyWindow();
  }
}

// A hidden window that counts the WM_SETFOCUS messages it gets.
class focus_target : public CWnd {
 public:
  int posted_focus = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_SETFOCUS) ++posted_focus;  // hidden and never focused: only a posted one comes
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

TEST_F(dialog_window_test, ActivationHandsTheFocusOnlyToALiveHostedChildThatTheFocusedWidgetNames) {
  focus_target target;
  ASSERT_TRUE(target.CreateEx(0, nullptr, L"hosted", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  const std::wstring key = plx::ui::hosted::RegisterHostedWindow(target.GetSafeHwnd());
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
  HELEMENT widget = dialog().GetElementById(L"host");
  ASSERT_EQ(HTMLayoutSetFocusElement(widget), HL_OK);
  struct row {
    const char* what;
    std::wstring p;
    int posted;
  };
  const std::vector<row> rows = {
      {"a live child's key", key, 1},
      {"a key the registry never gave", L"987654321", 0},
      {"the child object's address, as markup could write it", std::to_wstring(reinterpret_cast<UINT_PTR>(&target)),
       0},
      {"no key", L"", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    HTMLayoutSetAttributeByName(widget, "p", r.p.empty() ? nullptr : r.p.c_str());
    target.posted_focus = 0;
    SendMessageW(hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    pump_messages();
    EXPECT_EQ(target.posted_focus, r.posted);
  }
  plx::ui::hosted::UnregisterHostedWindow(key);
  HTMLayoutSetAttributeByName(widget, "p", key.c_str());
  target.posted_focus = 0;
  SendMessageW(hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  pump_messages();
  EXPECT_EQ(target.posted_focus, 0) << "a key that left the registry";
  target.DestroyWindow();
}

TEST_F(dialog_window_test, TheElementCommandMessageRunsTheDialogsCommandsThenTheExecutors) {
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
  struct row {
    const char* what;
    WPARAM code;
    const wchar_t* command;
    LRESULT result;
    std::vector<std::wstring> executed;
    std::vector<std::string> closes;
  };
  const std::vector<row> rows = {
      {"a behaviour's click on a page command", PX_ELEMENT_COMMAND_CODE, L"app:from_behaviour", 1,
       {L"app:from_behaviour"}, {}},
      {"a dialog command (code 1)", 1, L"cancel", 1, {}, {"cancel"}},
      {"code 2", 2, L"app:two", 1, {L"app:two"}, {}},
      {"code 3 is no element command", 3, L"app:three", 0, {}, {}},
      {"nor is code 0", 0, L"cancel", 0, {}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    app().executed.clear();
    dialog().closes.clear();
    PxElementCommandRecord record;
    record.window = hwnd();
    record.code = static_cast<UINT>(r.code);
    wcsncpy(record.command, r.command, PxElementCommandRecord::kTextUnits - 1);
    record.element = dialog().GetElementById(L"go");
    EXPECT_EQ(SendMessageW(hwnd(), WM_PX_ELEMENT_COMMAND, r.code, reinterpret_cast<LPARAM>(&record)), r.result);
    EXPECT_EQ(app().executed, r.executed);
    EXPECT_EQ(dialog().closes, r.closes);
  }
}

TEST_F(dialog_window_test, ModelessShowOperationsKeepTheStateAndReplaceThePagesArguments) {
  test_dialog dialog(kFrameless, nullptr, nullptr);
  dialog.SetArg(L"stale", L"old", L"IDR_HTM_DLG_PLAIN");
  ASSERT_TRUE(dialog.CreateModelessWithValues(L"IDR_HTM_DLG_PLAIN", {{L"answer", L"42"}}));
  EXPECT_EQ(dialog.m_ShowState, 2);
  EXPECT_FALSE(dialog.m_Modal);
  EXPECT_EQ(dialog.m_StyleFlags, kFrameless);
  EXPECT_EQ(dialog.GetArg(L"answer", nullptr), L"42") << "read under the page's name";
  EXPECT_EQ(dialog.GetArg(L"stale", nullptr), L"") << "the entry is replaced as a whole";
  dialog.DestroyWindow();

  test_dialog restyled(kFrameless, nullptr, nullptr);
  ASSERT_TRUE(restyled.CreateModeless(L"IDR_HTM_DLG_PLAIN", kFrameless | PxHtm_Dialog::kRectRegion));
  EXPECT_EQ(restyled.m_StyleFlags, kFrameless | PxHtm_Dialog::kRectRegion);
  EXPECT_EQ(restyled.ShortPageName(), L"DLG_PLAIN");
  restyled.DestroyWindow();
}

// Counts its calls.
class move_counter : public PxMoveListener {
 public:
  void OnMoved() override { ++moves; }
  int moves = 0;
};

TEST_F(dialog_window_test, AChildHostFillsTheClientAreaAndMovesAreReportedToTheListener) {
  ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", 0), nullptr);
  PxHtm_Wnd* host = dialog().GetOwnedWindow();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(dialog().GetHwnd(), host->GetSafeHwnd()) << "the page's window is the host";
  const auto fills = [&] {
    RECT client{};
    RECT hosted{};
    dialog().GetClientRect(&client);
    host->GetWindowRect(&hosted);
    ScreenToClient(hwnd(), reinterpret_cast<POINT*>(&hosted.left));
    ScreenToClient(hwnd(), reinterpret_cast<POINT*>(&hosted.right));
    return EqualRect(&client, &hosted) != FALSE;
  };
  EXPECT_TRUE(fills()) << "at page completion";
  const RECT r = window_rect();
  dialog().MoveWindow(r.left, r.top, 500, 350);
  EXPECT_TRUE(fills()) << "after WM_SIZE";

  move_counter listener;
  dialog().m_MoveListener = &listener;
  dialog().MoveWindow(r.left + 10, r.top + 10, 500, 350);
  EXPECT_EQ(listener.moves, 1);
  dialog().m_MoveListener = nullptr;
}

// The profile reports a screen reader; "NVDA.EXE" runs while the fixture's flag says so.
class screen_reader_test : public dialog_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["accessibility"]["screen_reader"] = true;
    return p;
  }
  void TearDown() override {
    if (reader_.hProcess) {
      TerminateProcess(reader_.hProcess, 0);
      WaitForSingleObject(reader_.hProcess, INFINITE);
      CloseHandle(reader_.hProcess);
      CloseHandle(reader_.hThread);
    }
    dialog_test::TearDown();
  }
  void start_reader() {
    const std::wstring path = L"C:\\Program Files\\NVDA\\NVDA.EXE";
    plx::testing::install_program_standin(path);
    plx::testing::plan_program_standin(L"NVDA.EXE", {plx::testing::standin::hang});
    const HANDLE ran = plx::testing::program_standin_ran_event(L"NVDA.EXE");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring command = L"\"" + path + L"\"";
    ASSERT_TRUE(CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &reader_));
    ASSERT_EQ(WaitForSingleObject(ran, INFINITE), WAIT_OBJECT_0);
    CloseHandle(ran);
  }

 private:
  PROCESS_INFORMATION reader_{};
};

TEST_F(screen_reader_test, ARunningReaderGivesAFramelessRoundedDialogANormalFrameAndNoRegion) {
  constexpr UINT kLook = kFrameless | PxHtm_Dialog::kRounded | PxHtm_Dialog::kLayered;
  ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", kLook), nullptr);
  EXPECT_EQ(PxApp::Current()->screen_reader_id, 0u) << "the flag alone names no reader";
  EXPECT_EQ(dialog().m_StyleFlags, kLook);

  start_reader();
  ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", kLook), nullptr);
  EXPECT_EQ(PxApp::Current()->screen_reader_id, 2u) << "asked afresh for the new dialog";
  EXPECT_EQ(dialog().m_StyleFlags, 0u);
  EXPECT_NE(dialog().GetOwnedWindow(), nullptr) << "the page is in a child host";
  RECT box{};
  EXPECT_EQ(GetWindowRgnBox(hwnd(), &box), ERROR_REGION);
  EXPECT_EQ(GetWindowLongW(hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);

  test_dialog restyled(0, nullptr, nullptr);
  ASSERT_TRUE(restyled.CreateModeless(L"IDR_HTM_DLG_PLAIN", kLook | kResizable));
  EXPECT_EQ(restyled.m_StyleFlags, kResizable) << "the modeless style flags are masked too";
  restyled.DestroyWindow();
}

}  // namespace
