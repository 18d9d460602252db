#include <string>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "net/http/proxy/proxy_settings.h"
#include "net/transport/tests/peers/net_rewrites.h"
#include "platform/windows.h"
#include "tests/support/hard_kill.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace {

class RewriteKill : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/rewriter.exe"), "net_rewriter");
  }
  // Starts the rewriter, lets it finish `rounds` rewrites and kills it in the middle of the next one.
  void RunAndKill(const wchar_t* mode, int rounds) {
    HANDLE done = CreateSemaphoreW(nullptr, 0, 1 << 20, plx::testing::k_rewrites_semaphore);
    ASSERT_NE(done, nullptr);
    const PROCESS_INFORMATION child =
        plx::testing::start_program(std::wstring(L"\"C:\\Program Files\\Test\\rewriter.exe\" ") + mode);
    for (int i = 0; i < rounds; ++i) {
      const HANDLE waits[] = {done, child.hProcess};
      ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 120000), WAIT_OBJECT_0) << "the rewriter ended early";
    }
    ASSERT_TRUE(plx::testing::kill_hard(child.hProcess));
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(done);
  }
};

// Each round lets a different number of rewrites finish, so the kill falls at other points of the next one.
TEST_F(RewriteKill, AKilledHostsRewriteLeavesTheOldOrTheNewFile) {
  for (int round = 1; round <= 6; ++round) {
    RunAndKill(L"hosts", round);
    const auto bytes = plx::files::get_file_content(plx::testing::k_hosts_path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(text == plx::testing::k_hosts_with_entry || text == plx::testing::k_hosts_without_entry)
        << "round " << round << ": '" << text << "'";
  }
}

TEST_F(RewriteKill, AKilledProxySaveLeavesTheOldOrTheNewFile) {
  for (int round = 1; round <= 6; ++round) {
    RunAndKill(L"proxy", round);
    plx::http::ProxySettings p;
    ASSERT_EQ(p.Load(plx::testing::k_proxy_path), 0u) << "round " << round;
    EXPECT_TRUE(p.ProxyName == "one.dorad.test" || p.ProxyName == "two.dorad.test") << p.ProxyName;
    EXPECT_EQ(p.UserPass, "s3cret");
  }
}

}  // namespace
