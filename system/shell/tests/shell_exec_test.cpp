// Shell execution through the desktop shell: a web link reaches the browser of its class once, started by
// the running shell with the shell's unelevated token; a link without a class starts nothing; no shell, no
// start.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/security/security.h"
#include "system/processes/processes.h"
#include "system/shell/shell_exec.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_standin.h"
#include "tests/support/shell_standins.h"

namespace System {
namespace {

using namespace plx::testing;

// The running processes of an image name with their parents.
std::vector<PROCESSENTRY32W> running(const std::wstring& image) {
  std::vector<PROCESSENTRY32W> out;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  for (BOOL more = Process32FirstW(snapshot, &e); more; more = Process32NextW(snapshot, &e)) {
    if (image == e.szExeFile) out.push_back(e);
  }
  CloseHandle(snapshot);
  return out;
}

TOKEN_ELEVATION_TYPE elevation_of(DWORD pid) {
  plx::systools::process_handle token = plx::systools::OpenProcessTokenById(pid);
  TOKEN_ELEVATION_TYPE type{};
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenElevationType, &type, sizeof(type), &size);
  return type;
}

class ShellExec : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    register_browser_standin(L"https");
  }
  void TearDown() override {
    for (const PROCESSENTRY32W& browser : running(k_browser_image)) end_explorer_standin(browser.th32ProcessID);
    if (shell_) end_explorer_standin(shell_);
    machine_test::TearDown();
  }
  DWORD shell_ = 0;
};

TEST_F(ShellExec, AnHttpsLinkReachesTheBrowserOnceThroughTheShellUnelevated) {
  ASSERT_EQ(elevation_of(GetCurrentProcessId()), TokenElevationTypeFull) << "the caller runs elevated";
  shell_ = start_explorer_standin();
  ASSERT_NE(shell_, 0u);
  plan_program_standin(k_browser_image, {standin::hang});  // alive, so that its token can be looked at
  const HANDLE ran = browser_standin_ran_event();
  const std::wstring url = L"https://example.test/start?from=http://elsewhere.test/";

  plx::systools::shell_exec exec;
  ASSERT_EQ(exec.execute(url, L"", L"", L"open"), S_OK);
  ASSERT_EQ(WaitForSingleObject(ran, INFINITE), WAIT_OBJECT_0);
  CloseHandle(ran);
  EXPECT_EQ(browser_standin_runs(),
            std::vector<std::wstring>{L"\"" + std::wstring(k_browser_standin) + L"\" \"" + url + L"\""});
  const std::vector<PROCESSENTRY32W> browsers = running(k_browser_image);
  ASSERT_EQ(browsers.size(), 1u);
  EXPECT_EQ(browsers[0].th32ParentProcessID, shell_) << "started by the shell";
  EXPECT_EQ(elevation_of(browsers[0].th32ProcessID), TokenElevationTypeLimited);
}

TEST_F(ShellExec, ALinkWithoutAClassOrWithoutAShellStartsNothing) {
  plx::systools::shell_exec exec;
  EXPECT_EQ(exec.execute(L"https://example.test/", L"", L"", L"open"), E_FAIL) << "no shell runs";
  shell_ = start_explorer_standin();
  ASSERT_NE(shell_, 0u);
  EXPECT_EQ(exec.execute(L"http://example.test/", L"", L"", L""), HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION));
  EXPECT_TRUE(browser_standin_runs().empty());
  EXPECT_TRUE(running(k_browser_image).empty());
}

}  // namespace
}  // namespace System
