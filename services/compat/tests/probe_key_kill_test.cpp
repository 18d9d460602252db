// A run of the Intro checks killed between creating and deleting the services key's probe key leaves the key
// behind; the next run opens it, deletes it and finds no issue.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "offers/local_storage.h"
#include "platform/windows.h"
#include "services/compat/system_checks.h"
#include "services/compat/tests/compat_test_support.h"
#include "system/registry/registry_functions.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::compat::testing {
namespace {

bool ProbeKeyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProbeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class ProbeKeyKill : public plx::testing::machine_test {};

TEST_F(ProbeKeyKill, AKilledRunLeavesTheProbeKeyForTheNextRunToRemove) {
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("plx-probe-changes-" + std::to_string(::getpid()) + ".log"))
                              .string();
  std::filesystem::remove(log);
  const int whole = plx::testing::wait_host_peer(
      plx::testing::start_host_peer("intro_check_peer", {}, {"DORAD_CHANGE_LOG=" + log}));
  ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << whole;
  ASSERT_FALSE(ProbeKeyExists());
  // The last change that names the probe key (in any case: the machine logs the names it stores) is its deletion.
  std::size_t deletion = 0;
  std::vector<std::string> changes;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      changes.push_back(line);
      std::string lower = line;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.find("plxprobekey") != std::string::npos) deletion = changes.size();
    }
  }
  std::filesystem::remove(log);
  ASSERT_GE(deletion, 2u) << "the creation comes first";

  const int killed = plx::testing::wait_host_peer(
      plx::testing::start_host_peer("intro_check_peer", {}, {"DORAD_CRASH_AT=" + std::to_string(deletion)}));
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed << " before " << changes[deletion - 1];
  ASSERT_TRUE(ProbeKeyExists());

  LocalStorage storage;
  const std::vector<CompIssue> issues = RunChecks(storage, CompChecker::kIntro);
  for (const CompIssue& issue : issues) EXPECT_NE(issue.id, 6);
  EXPECT_FALSE(ProbeKeyExists());
}

}  // namespace
}  // namespace plx::compat::testing
