// The shell_exec command: the link from whichever of "http:" and "https:" comes first, backquotes trimmed,
// reaches the browser that the machine's classes root names for its scheme, through the desktop shell, under
// the wait cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/strings/conversions.h"
#include "tests/support/shell_standins.h"
#include "ui/tests/commands/command_fixture.h"

namespace {

using plx::ui_testing::command_test;

std::string Trace(const std::wstring& text) { return plx::strings::to_narrow_utf8(text); }

TEST_F(command_test, ShellExecOpensTheLinkFromTheFirstHttpOrHttpsInTheShellsBrowser) {
  plx::testing::register_browser_standin(L"https");
  // The same browser opens http links (the stand-in installs its program once per machine).
  const std::wstring open = L"\"" + std::wstring(plx::testing::k_browser_standin) + L"\" \"%1\"";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\http\\shell\\open\\command", nullptr, REG_SZ,
                            open.c_str(), static_cast<DWORD>((open.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const DWORD explorer = plx::testing::start_explorer_standin();
  struct Case {
    const wchar_t* text;
    const wchar_t* link;  // null: not handled, nothing opened
  };
  const Case cases[] = {
      // An https link whose query holds "http:" opens the https link, not the embedded one.
      {L"shell_exec:`https://h.test/a?to=http://e.test/`", L"https://h.test/a?to=http://e.test/"},
      {L"shell_exec:http://h.test/b", L"http://h.test/b"},
      {L"shell_exec:open:`https://h.test/c`", L"https://h.test/c"},
      {L"shell_exec:nothing", nullptr},
  };
  std::size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Trace(c.text));
    // The event is named: an earlier run's browser may still hold it set.
    const HANDLE ran = plx::testing::browser_standin_ran_event();
    ResetEvent(ran);
    SetCursor(LoadCursorW(nullptr, IDC_CROSS));
    PxHtm_Command command(c.text, nullptr, nullptr);
    EXPECT_EQ(command.Execute(nullptr), c.link != nullptr);
    // An opened link leaves the arrow behind the wait cursor it showed meanwhile.
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.link ? IDC_ARROW : IDC_CROSS));
    if (c.link) {
      EXPECT_EQ(WaitForSingleObject(ran, 60000), WAIT_OBJECT_0);
      const std::vector<std::wstring> lines = plx::testing::browser_standin_runs();
      ASSERT_EQ(lines.size(), ++runs);
      EXPECT_NE(lines.back().find(std::wstring(L"\"") + c.link + L"\""), std::wstring::npos) << Trace(lines.back());
    }
    CloseHandle(ran);
  }
  EXPECT_EQ(plx::testing::browser_standin_runs().size(), runs);
  plx::testing::end_explorer_standin(explorer);
}

}  // namespace
