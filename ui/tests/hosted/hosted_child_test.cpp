// Hosted windows of a page: a "PxHtm_Child" widget gets a child window with its own core showing the page its
// "html" attribute names (control ids from 10000 in creation order, "p" the key of the registry of hosted
// windows), kept even when that page is missing; a "PxHtm_DialogBar" widget shows nothing; a child passes
// element commands it does not take to its parent and deletes itself once its window is gone; Alt+F4 in an
// owned window closes the owned window's parent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/gui_input.h"
#include "ui/behaviors/element_command.h"
#include "ui/hosted/hosted_windows.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/tests/commands/command_fixture.h"
#include "ui/window/html_windows.h"

namespace {

using plx::testing::attribute_of;
using plx::ui_testing::command_test;

std::size_t LiveCores() {
  std::size_t count = 0;
  HtmlWindowList::OfModule().Find([&](PxHtm_Base*) {
    ++count;
    return false;
  });
  return count;
}

std::vector<HWND> ChildWindowsOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND at = GetWindow(parent, GW_CHILD); at; at = GetWindow(at, GW_HWNDNEXT)) children.push_back(at);
  return children;
}

class hosted_child_test : public command_test {
 protected:
  HWND hosted(const wchar_t* id) { return plx::ui::hosted::FindHostedWindow(attribute_of(element(id), "p")); }
};

// First in the file: the counter is the process's, and each test runs in a process of its own under ctest.
TEST_F(hosted_child_test, ChildrenGetControlIdsInCreationOrderAndAreFoundByKey) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_HOSTS"), 0u);
  const HWND first = hosted(L"first");
  const HWND second = hosted(L"second");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetDlgCtrlID(first), 10000);
  EXPECT_EQ(GetDlgCtrlID(second), 10001);
  EXPECT_EQ(GetDlgCtrlID(hosted(L"missing")), 10002);
  for (const HWND child : {first, second}) {
    EXPECT_EQ(GetParent(child), window().GetHwnd());
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
    // The child shows its own page through its own core.
    PxHtm_Base* core = PxHtm_Base::FromHwnd(child);
    ASSERT_NE(core, nullptr);
    EXPECT_NE(core, static_cast<PxHtm_Base*>(&window()));
    EXPECT_EQ(core->m_PageName, L"IDR_HTM_CMD_CHILD");
    EXPECT_NE(plx::testing::by_id(plx::testing::root_of(child), L"inner"), nullptr);
    // "p" is a key of the registry, not the child's address.
    const std::wstring key = attribute_of(element(GetDlgCtrlID(child) == 10000 ? L"first" : L"second"), "p");
    EXPECT_NE(key, std::to_wstring(reinterpret_cast<std::uintptr_t>(CWnd::FromHandlePermanent(child))));
  }
  EXPECT_NE(attribute_of(element(L"first"), "p"), attribute_of(element(L"second"), "p"));
}

TEST_F(hosted_child_test, AChildWhosePageIsMissingStillExistsEmpty) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_HOSTS"), 0u);
  const HWND missing = hosted(L"missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(GetParent(missing), window().GetHwnd());
  PxHtm_Base* core = PxHtm_Base::FromHwnd(missing);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(plx::testing::root_of(missing), nullptr);
  EXPECT_EQ(core->Attach(L"IDR_HTM_CMD_MISSING", nullptr, false, nullptr), 13u);
}

TEST_F(hosted_child_test, ADialogBarElementShowsNothing) {
  const std::size_t cores = LiveCores();
  ASSERT_EQ(attach(L"IDR_HTM_CMD_HOSTS"), 0u);
  LPCWSTR key = nullptr;
  HTMLayoutGetAttributeByName(element(L"bar"), "p", &key);
  EXPECT_EQ(key, nullptr);
  // The three children alone: the bar left no window and no core behind.
  EXPECT_EQ(ChildWindowsOf(window().GetHwnd()).size(), 3u);
  EXPECT_EQ(LiveCores(), cores + 3);
}

TEST_F(hosted_child_test, TheChildsProcedurePassesUntakenElementCommandsToItsParent) {
  ASSERT_EQ(attach(L"IDR_HTM_CMD_HOSTS"), 0u);
  const HWND child = hosted(L"first");
  ASSERT_NE(child, nullptr);
  const HWND other = plain_window(WS_POPUP);
  PxElementCommandRecord record{};
  record.window = child;
  record.code = PX_ELEMENT_COMMAND_CODE;
  wcscpy(record.command, L"app:from_record");
  record.element = plx::testing::by_id(plx::testing::root_of(child), L"inner");

  struct Case {
    const char* name;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;
    std::vector<std::wstring> forwarded;
    std::vector<WPARAM> enables;
  };
  const LPARAM to_record = reinterpret_cast<LPARAM>(&record);
  const Case cases[] = {
      {"click code", WM_PX_ELEMENT_COMMAND, PX_ELEMENT_COMMAND_CODE, to_record, 5, {L"10001 app:from_record"}, {}},
      {"code 1", WM_PX_ELEMENT_COMMAND, 1, to_record, 5, {L"1 app:from_record"}, {}},
      {"code 2", WM_PX_ELEMENT_COMMAND, 2, to_record, 5, {L"2 app:from_record"}, {}},
      {"other code", WM_PX_ELEMENT_COMMAND, 3, to_record, 0, {}, {}},
      {"no record", WM_PX_ELEMENT_COMMAND, 1, 0, 0, {}, {}},
      {"frame size", WM_NCCALCSIZE, 0, 0, 0, {}, {}},
      {"capture to another window", WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(other), 0, {}, {TRUE}},
      {"capture to the child", WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(child), 0, {}, {}},
      {"capture to the parent", WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window().GetHwnd()), 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window().element_commands.clear();
    window().enables.clear();
    EXPECT_EQ(SendMessageW(child, c.message, c.wparam, c.lparam), c.result);
    EXPECT_EQ(window().element_commands, c.forwarded);
    EXPECT_EQ(window().enables, c.enables);
  }
  DestroyWindow(other);
}

TEST_F(hosted_child_test, AChildDeletesItselfOnceItsWindowIsGone) {
  const std::size_t cores = LiveCores();
  ASSERT_EQ(attach(L"IDR_HTM_CMD_HOSTS"), 0u);
  const std::wstring key = attribute_of(element(L"first"), "p");
  const HWND child = plx::ui::hosted::FindHostedWindow(key);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(LiveCores(), cores + 3);
  // A new page in the window ends the old page's hosted controls.
  ASSERT_EQ(attach(L"IDR_HTM_CMD_CHILD"), 0u);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(plx::ui::hosted::FindHostedWindow(key), nullptr);
  EXPECT_EQ(LiveCores(), cores);
}

TEST_F(hosted_child_test, AltF4InAnOwnedWindowClosesItsParent) {
  const HWND parent = plain_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(parent, nullptr);
  {
    PxHtm_Base core;
    ASSERT_EQ(core.Attach(L"IDR_HTM_CMD_CHILD", nullptr, true, parent), 0u);
    ASSERT_NE(core.GetOwnedWindow(), nullptr);
    const HWND owned = core.GetHwnd();
    EXPECT_EQ(GetParent(owned), parent);
    SetForegroundWindow(parent);
    SetFocus(owned);
    ASSERT_EQ(GetFocus(), owned);
    INPUT keys[] = {plx::testing::key(VK_MENU), plx::testing::key(VK_F4), plx::testing::key(VK_F4, true),
                    plx::testing::key(VK_MENU, true)};
    ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);
    EXPECT_TRUE(plx::testing::wait_for_gui([&] { return !IsWindow(parent); }, 10000));
    EXPECT_FALSE(IsWindow(owned));
  }
  if (IsWindow(parent)) DestroyWindow(parent);
}

}  // namespace
