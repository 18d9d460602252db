// The bug reporter of the wizard interface, with the engine module at C:\Setup\mervik.exe (a link to the host
// program, whose version resource is 1.0.0.0) and the stand-in "Ruvex.exe" beside it: nothing starts without
// the community participation, the command line names the product code, the engine's version once, the
// folders and only the report folders that exist, and a missing program fails the slot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "offers/local_storage.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/base/wide.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/program_standin.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

class BugReporter : public testing::OperationsRun<> {
 protected:
  void SetUp() override {
    ::setenv("DORAD_IMAGE_PATH", "C:\\Setup\\mervik.exe", 1);
    OperationsRun::SetUp();
    std::filesystem::create_directories(machine().host_c("Setup"));
    std::filesystem::create_symlink(PLX_TEST_HOST_PROGRAM, machine().host_c("Setup/mervik.exe"));
  }
  void TearDown() override {
    OperationsRun::TearDown();
    ::unsetenv("DORAD_IMAGE_PATH");
  }
  LocalStorage& storage() { return *process().local_storage(); }
  int Report() { return process().SgwRunBugReporter(&storage(), nullptr); }
};

TEST_F(BugReporter, NothingStartsWithoutTheCommunityParticipation) {
  plx::testing::install_program_standin(L"C:\\Setup\\Ruvex.exe");
  Settings("[Common]\r\nPropertyCommunity=0\r\n");
  EXPECT_EQ(Report(), 3);
  EXPECT_EQ(Logged("Setup has not called bug-reporter because community is disabled."), 1u);
  EXPECT_TRUE(plx::testing::program_standin_runs(L"Ruvex.exe").empty());
}

TEST_F(BugReporter, TheCommandLineNamesTheProductTheVersionOnceAndTheReportFoldersThatExist) {
  plx::testing::install_program_standin(L"C:\\Setup\\Ruvex.exe");
  const std::wstring data = files::get_known_folder_path(FOLDERID_ProgramData);
  for (const wchar_t* folder : {L"\\Dorad Software\\Lumic", L"\\Xal\\Vavovorav"}) {
    ASSERT_TRUE(files::create_directories(data + folder));
  }
  for (const wchar_t* folder : {L"\\Dorad Software\\Dorad", L"\\Xal\\Lumic"}) {
    ASSERT_FALSE(files::directory_exists(data + folder));
  }
  storage().edition = 22;
  storage().installation_guid.clear();
  const HANDLE ran = plx::testing::program_standin_ran_event(L"Ruvex.exe");

  EXPECT_EQ(Report(), 3);

  ASSERT_EQ(WaitForSingleObject(ran, 120000), WAIT_OBJECT_0);
  CloseHandle(ran);
  const std::wstring arguments = L"--product 161 --version 1.0.0.0 --send dumps|report --logpath \"" +
                                 PersistentDataFolder() + L"\\Logs\" --configpath \"" + storage().GetSetupFolder() +
                                 L"\" --programpath \"C:\\Setup\" --path \"" + data +
                                 L"\\Dorad Software\\Lumic\" --path \"" + data + L"\\Xal\\Vavovorav\"";
  EXPECT_EQ(plx::testing::program_standin_runs(L"Ruvex.exe"),
            std::vector<std::wstring>{L"\"C:\\Setup\\Ruvex.exe\" " + arguments + L" --settingspath \"" +
                                      ProductSettingsLocation() + L"\""});
  EXPECT_EQ(Logged("Setup has called bug-reporter with args '" + platform::to_utf8(arguments) + "'"), 1u);
}

TEST_F(BugReporter, AMissingProgramFailsTheSlot) {
  EXPECT_EQ(Report(), 4);
  EXPECT_EQ(testing::LoggedContaining("Bugreporter dumper doesn't exist in path 'C:\\Setup'"), 1u);
  EXPECT_EQ(testing::LoggedContaining("Setup has failed to call bug-reporter with args '--product "), 1u);
}

}  // namespace
}  // namespace plx::mervik
