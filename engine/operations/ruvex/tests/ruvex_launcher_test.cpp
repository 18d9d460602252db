// The bug reporter's start: the product code by brand and edition, the command line the stand-in records
// (the settings path and the program version added once, the GUID only when there is one), the version text
// of the setup state and the pending update, the idle priority, and a missing program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "engine/operations/ruvex/ruvex_launcher.h"
#include "engine/process/tests/detection_fixture.h"
#include "engine/process/tests/logged_lines.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "settings/product_paths/product_paths.h"
#include "system/processes/processes.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_standin.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using branding::Brand;

class RuvexLaunch : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    plx::testing::install_program_standin(L"C:\\Tools\\Ruvex.exe");
  }
  // The one command line the stand-in recorded for `launch`.
  static std::wstring RecordedRun(const std::wstring& path, const std::wstring& guid, const std::wstring& arguments) {
    const HANDLE ran = plx::testing::program_standin_ran_event(L"Ruvex.exe");
    EXPECT_EQ(LaunchRuvex(path, guid, arguments), 0u);
    EXPECT_EQ(WaitForSingleObject(ran, 120000), WAIT_OBJECT_0);
    CloseHandle(ran);
    const std::vector<std::wstring> runs = plx::testing::program_standin_runs(L"Ruvex.exe");
    return runs.size() == 1 ? runs[0] : L"<" + std::to_wstring(runs.size()) + L" runs>";
  }
  static std::wstring SettingsPath() { return L" --settingspath \"" + ProductSettingsLocation() + L"\""; }
};

TEST(RuvexProductCode, ByBrandAndEdition) {
  struct Row {
    Brand brand;
    std::int32_t edition;
    const wchar_t* argument;
  };
  const Row rows[] = {{Brand::dorad, 22, L"--product 161"}, {Brand::dorad, 21, L"--product 161"},
                      {Brand::dorad, 20, L"--product 5"},   {Brand::dorad, -1, L"--product 5"},
                      {Brand::xal, 22, L"--product 70"},    {Brand::yelda, 1, L"--product 70"}};
  for (const Row& row : rows) {
    EXPECT_EQ(BugReporterProductArgument(row.brand, row.edition), row.argument)
        << static_cast<int>(row.brand) << " " << row.edition;
  }
}

TEST_F(RuvexLaunch, TheVersionAndSettingsPathGivenAreNotAddedAgainAndNoGuidIsAddedWithoutOne) {
  EXPECT_EQ(RecordedRun(L"C:\\Tools", L"", L"--product 5 --version 9.8.7.6 --settingspath \"X\""),
            L"\"C:\\Tools\\Ruvex.exe\" --product 5 --version 9.8.7.6 --settingspath \"X\"");
}

TEST_F(RuvexLaunch, TheProgramItselfGetsTheGuidTheSettingsPathAndTheVersionOfTheSetupStateAndPendingUpdate) {
  testing::RegisterProduct();
  testing::WriteState(testing::CompleteState());  // program 0x19030001
  const std::wstring& key = ProductRegistrySubkey();
  const DWORD installed = 0x1700, pending = 0x1701;
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), L"UpdateVersion", &installed, 4, REG_DWORD));
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, (key + L"\\EmUpdatePending").c_str(), L"UpdateVersion", &pending,
                                4, REG_DWORD));
  EXPECT_EQ(GetProgramVersionText(), L"25.3.1.5889");
  EXPECT_EQ(RecordedRun(L"C:\\Tools\\Ruvex.exe", L"{0A1B}", L"--send dumps|report"),
            L"\"C:\\Tools\\Ruvex.exe\" --send dumps|report --guid {0A1B}" + SettingsPath() + L" --version 25.3.1.5889");
  EXPECT_EQ(testing::Logged("About to launch bugreporter with command-line: --send dumps|report"), 1u);
}

TEST_F(RuvexLaunch, TheReporterRunsAtIdlePriority) {
  plx::testing::plan_program_standin(L"Ruvex.exe", {plx::testing::standin::hang});
  const HANDLE ran = plx::testing::program_standin_ran_event(L"Ruvex.exe");
  ASSERT_EQ(LaunchRuvex(L"C:\\Tools", L"", L"--product 5"), 0u);
  ASSERT_EQ(WaitForSingleObject(ran, 120000), WAIT_OBJECT_0);
  CloseHandle(ran);
  const auto processes = systools::EnumerateProcessesWithDetails(L"Ruvex.exe");
  ASSERT_EQ(processes.size(), 1u);
  const HANDLE reporter = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processes[0].process_id);
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(GetPriorityClass(reporter), IDLE_PRIORITY_CLASS);
  TerminateProcess(reporter, 1);
  WaitForSingleObject(reporter, INFINITE);
  CloseHandle(reporter);
}

TEST_F(RuvexLaunch, AMissingProgramIsWarnedAboutAndItsCreationErrorReturned) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Empty", nullptr));
  const DWORD result = LaunchRuvex(L"C:\\Empty", L"", L"--product 5");
  EXPECT_EQ(result, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(testing::Logged("Bugreporter dumper doesn't exist in path 'C:\\Empty'"), 1u);
  EXPECT_EQ(testing::Logged("Failed to create bugreport process: " + std::to_string(result)), 1u);
  EXPECT_TRUE(plx::testing::program_standin_runs(L"Ruvex.exe").empty());
}

}  // namespace
}  // namespace plx::mervik
