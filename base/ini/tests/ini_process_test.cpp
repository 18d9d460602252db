// Processes of one machine updating one INI file at the same time: no update is lost, and every load sees a
// whole file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ini/ini_file.h"
#include "base/ini/ini_values.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace {

constexpr int k_updates = 40;
const std::wstring k_path = L"C:\\Setup\\setup.ini";

// How many keys <prefix>0, <prefix>1, ... the section holds, each with its value; -1 when one is missing in
// between or holds another value.
int run_length(const plx::ini::ini_section& counts, const std::wstring& prefix) {
  int present = 0;
  for (int i = 0; i < k_updates; ++i) {
    if (counts.get_int64(prefix + std::to_wstring(i), 0) == i + 1) {
      if (present != i) return -1;
      ++present;
    }
  }
  return present;
}

class IniProcesses : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    std::filesystem::create_directories(machine().host_c("Setup"));
    plx::testing::install_peer(machine().host_c("Setup/ini_updater.exe"), "ini_updater");
  }

  PROCESS_INFORMATION start(const std::wstring& prefix) {
    return plx::testing::start_program(L"C:\\Setup\\ini_updater.exe " + k_path + L" " + prefix + L" " +
                                       std::to_wstring(k_updates));
  }

  static DWORD finish(const PROCESS_INFORMATION& pi) { return plx::testing::finish_program(pi); }
};

TEST_F(IniProcesses, ConcurrentUpdatesUnderTheLockLoseNothing) {
  const PROCESS_INFORMATION a = start(L"a");
  const PROCESS_INFORMATION b = start(L"b");
  for (int i = 0; i < k_updates; ++i) {
    ASSERT_TRUE(plx::ini::write_int64(k_path, L"counts", L"t" + std::to_wstring(i), i + 1)) << GetLastError();
    // Whatever the peers are doing, a load sees each one's updates as a gapless run.
    plx::ini::ini_file snapshot;
    ASSERT_TRUE(snapshot.load(k_path)) << GetLastError();
    const auto& counts = snapshot.find_section(L"counts");
    EXPECT_EQ(run_length(counts, L"t"), i + 1);
    EXPECT_GE(run_length(counts, L"a"), 0);
    EXPECT_GE(run_length(counts, L"b"), 0);
  }
  EXPECT_EQ(finish(a), 0u);
  EXPECT_EQ(finish(b), 0u);

  plx::ini::ini_file result;
  ASSERT_TRUE(result.load(k_path));
  for (const wchar_t* prefix : {L"a", L"b", L"t"}) {
    EXPECT_EQ(run_length(result.find_section(L"counts"), prefix), k_updates) << static_cast<char>(prefix[0]);
  }
  // Nothing but the file is left in its folder: every temporary copy took the name or was removed.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(machine().host_c("Setup"))) {
    names.push_back(e.path().filename());
  }
  EXPECT_EQ(names.size(), 2u) << names.size();
}

}  // namespace
