// Who holds a file: nobody, two children of the machine, more than the first list holds, a process that is
// not the one reported, and a machine without the Restart Manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/processes/processes.h"
#include "system/processes/locking_processes.h"
#include "tests/support/file_holder.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::systools {
namespace {

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr const wchar_t* k_holder = L"C:\\Tools\\holder.exe";

class WhoLocksMyFile : public testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    testing::install_peer(machine().host_c("Tools/holder.exe"), "file_holder");
    log::testing::calls().clear();
  }

  std::wstring ask(const wchar_t* path) {
    return who_lock_my_file([this](const std::wstring& text) { sent_.push_back(text); }, path);
  }

  static std::wstring description(const std::wstring& image, DWORD pid, const std::wstring& application) {
    return L"who_lock_my_file: locking process:'" + image + L"', '" + std::to_wstring(pid) + L"', '" + application +
           L"', ''";
  }

  static std::string found_line() {
    for (const auto& call : log::testing::calls_snapshot()) {
      if (call.text.rfind("who_lock_my_file: found", 0) == 0) return call.text;
    }
    return {};
  }

  std::vector<std::wstring> sent_;
};

TEST_F(WhoLocksMyFile, AFileNobodyHoldsGivesNothing) {
  HANDLE h = CreateFileW(L"C:\\free.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(ask(L"C:\\free.txt"), L"");
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(found_line(), "who_lock_my_file: found for 'C:\\free.txt' count:'0' processes.");
}

TEST_F(WhoLocksMyFile, TwoChildrenHoldingOneFileAreBothNamed) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  testing::file_holder first(k_holder, L"C:\\Data\\shared.dat", GENERIC_READ, k_share_all);
  ASSERT_EQ(first.status(), "ready");
  testing::file_holder second(k_holder, L"C:\\Data\\shared.dat", GENERIC_READ | GENERIC_WRITE, k_share_all);
  ASSERT_EQ(second.status(), "ready");

  const std::wstring one = description(k_holder, first.pid(), L"holder.exe");
  const std::wstring two = description(k_holder, second.pid(), L"holder.exe");
  EXPECT_EQ(ask(L"C:\\Data\\shared.dat"), one + two);
  EXPECT_EQ(sent_, (std::vector<std::wstring>{one, two}));
  EXPECT_EQ(found_line(), "who_lock_my_file: found for 'C:\\Data\\shared.dat' count:'2' processes.");
}

TEST_F(WhoLocksMyFile, MoreThanFiveHoldersAreAllReported) {
  std::vector<std::unique_ptr<testing::file_holder>> holders;
  for (int i = 0; i < 7; ++i) {
    holders.push_back(std::make_unique<testing::file_holder>(k_holder, L"C:\\busy.dat", GENERIC_READ, k_share_all));
    ASSERT_EQ(holders.back()->status(), "ready");
  }
  const std::vector<LockingProcess> processes = GetLockingProcesses(L"C:\\busy.dat");
  ASSERT_EQ(processes.size(), 7u);
  for (std::size_t i = 0; i < processes.size(); ++i) {
    EXPECT_EQ(processes[i].process_id, holders[i]->pid());
    EXPECT_EQ(processes[i].image_path.value_or(L"(none)"), k_holder);
    EXPECT_EQ(processes[i].application_name, L"holder.exe");
  }
}

TEST_F(WhoLocksMyFile, OnlyTheReportedProcessGivesItsImage) {
  testing::file_holder child(k_holder, L"C:\\one.dat", GENERIC_READ, k_share_all);
  ASSERT_EQ(child.status(), "ready");
  std::vector<RM_PROCESS_INFO> records = QueryRestartManager(L"C:\\one.dat");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(detail::DescribeLockingProcesses(records)[0].image_path.value_or(L"(none)"), k_holder);
  // The same id with another start time: a process that ended and whose id came back.
  records[0].Process.ProcessStartTime.dwLowDateTime += 1;
  const auto reused = detail::DescribeLockingProcesses(records);
  EXPECT_EQ(reused[0].process_id, child.pid());
  EXPECT_FALSE(reused[0].image_path.has_value());

  // A holder started from outside the machine has no image and no name.
  testing::file_holder outsider(machine().root(), "C:\\one.dat", GENERIC_READ, k_share_all);
  ASSERT_EQ(outsider.status(), "ready");
  sent_.clear();
  ask(L"C:\\one.dat");
  EXPECT_EQ(sent_, (std::vector<std::wstring>{description(k_holder, child.pid(), L"holder.exe"),
                                              description(L"", outsider.pid(), L"")}));
}

class WhoLocksMyFileOnXp : public WhoLocksMyFile {
  platform::machine_profile profile() const override { return testing::windows_version(5, 1, 2600); }
};

TEST_F(WhoLocksMyFileOnXp, ReportsThatTheRestartManagerIsMissing) {
  EXPECT_EQ(ask(L"C:\\any.txt"), L"");
  EXPECT_EQ(sent_, std::vector<std::wstring>{
                       L"who_lock_my_file: read process information failed, ex:Restart manager API is not available"});
  try {
    QueryRestartManager(L"C:\\any.txt");
    ADD_FAILURE() << "no exception";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), 126);
  }
}

}  // namespace
}  // namespace plx::systools
