// ShellExecuteW of web URLs: the open command of the URL's class in the merged classes root starts once with
// the URL in place of "%1"; without a class, or under another verb, SE_ERR_NOASSOC and nothing starts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_objects.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/shell_standins.h"

namespace {

using namespace plx::testing;

std::wstring browser_line(const std::wstring& url) {
  return L"\"" + std::wstring(k_browser_standin) + L"\" \"" + url + L"\"";
}

class ShellUrls : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    register_browser_standin(L"https");
    ran_ = browser_standin_ran_event();
  }
  void TearDown() override {
    CloseHandle(ran_);
    machine_test::TearDown();
  }
  HANDLE ran_ = nullptr;
};

TEST_F(ShellUrls, AWebUrlStartsItsClasssOpenCommandOnceOrAnswersNoAssociation) {
  const struct {
    const char* what;
    const wchar_t* verb;
    std::wstring url;
    std::wstring recorded;  // empty: nothing starts, SE_ERR_NOASSOC
  } rows[] = {
      {"open", L"open", L"https://example.test/a?b=1&c=http://d", browser_line(L"https://example.test/a?b=1&c=http://d")},
      {"no verb", nullptr, L"https://example.test/", browser_line(L"https://example.test/")},
      {"an empty verb", L"", L"https://example.test/x", browser_line(L"https://example.test/x")},
      {"the verb and scheme in capitals", L"OPEN", L"HTTPS://EXAMPLE.TEST/", browser_line(L"HTTPS://EXAMPLE.TEST/")},
      {"a quote stays inside the argument", L"open", L"https://example.test/\" --evil \"",
       browser_line(L"https://example.test/%22 --evil %22")},
      {"a scheme without a class", L"open", L"http://example.test/", L""},
      {"another verb", L"print", L"https://example.test/", L""},
  };
  std::vector<std::wstring> expected;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ResetEvent(ran_);
    const auto answer = reinterpret_cast<std::uintptr_t>(
        ShellExecuteW(nullptr, r.verb, r.url.c_str(), L"ignored parameters", nullptr, SW_SHOWNORMAL));
    if (r.recorded.empty()) {
      EXPECT_EQ(answer, static_cast<std::uintptr_t>(SE_ERR_NOASSOC));
    } else {
      ASSERT_GT(answer, 32u) << "a failed start would leave the wait below without an end";
      EXPECT_EQ(WaitForSingleObject(ran_, INFINITE), WAIT_OBJECT_0);
      expected.push_back(r.recorded);
    }
    EXPECT_EQ(browser_standin_runs(), expected);
  }
}

TEST_F(ShellUrls, TheUsersClassComesBeforeTheMachinesAndAnExpandableCommandIsExpanded) {
  const std::wstring command = L"\"%ProgramFiles%\\Standin Browser\\browser.exe\" --user \"%1\"";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\https\\shell\\open\\command", nullptr,
                            REG_EXPAND_SZ, command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  ASSERT_GT(reinterpret_cast<std::uintptr_t>(
                ShellExecuteW(nullptr, L"open", L"https://example.test/u", nullptr, nullptr, SW_SHOWNORMAL)),
            32u);
  ASSERT_EQ(WaitForSingleObject(ran_, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(browser_standin_runs(), std::vector<std::wstring>{L"\"C:\\Program Files\\Standin Browser\\browser.exe\" "
                                                              L"--user \"https://example.test/u\""});
}

}  // namespace
