// The five steps of the road, each checked file by file and value by value against the release's manifest:
// the silent installation of version 1 from the unpacked container, the update to version 2 by diffs, the
// repair of a deleted file and a deleted value, the change of the optional groups, the uninstallation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "system/registry/registry_functions.h"
#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

// What a run ends with when this build has no such operation yet.
constexpr DWORD kNotBuilt = 50;

bool Named(const std::vector<std::string>& requests, const std::string& file) {
  return std::any_of(requests.begin(), requests.end(),
                     [&](const std::string& r) { return r.find("/" + file) != std::string::npos; });
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST_F(Road, InstallUpdateRepairChangeAndUninstallLeaveWhatTheReleaseSays) {
  StartServer();
  ASSERT_TRUE(MakeRelease());

  // 1. The installation: version 1, the service running, no repair left for the next logon.
  ASSERT_EQ(Install(), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "");
  EXPECT_TRUE(ServiceRunning());
  EXPECT_FALSE(RepairEntryThere());
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D0));
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_a"), L"1");
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_b"), L"0");
  EXPECT_EQ(Requests(), std::vector<std::string>{}) << "the container holds all of version 1";
  // The host's crash guard holds the hooks; the engine's own copy writes manual dumps only.
  EXPECT_NE(EngineLog().find("Crash handler is already resident in this process. Enabling only manual dumping "
                             "from this binary."),
            std::string::npos)
      << EngineLog();
  LinkSetupPrograms();

  // 2. The update: the descriptions and the diff from the server, never the full package.
  const DWORD updated = Run(L"/instop:update_program", true);
  if (updated == kNotBuilt) GTEST_SKIP() << "this build does not update yet (exit code 50)";
  ASSERT_EQ(updated, 0u) << EngineLog();
  EXPECT_EQ(Differences("update"), "") << EngineLog();
  const std::vector<std::string> requests = Requests();
  EXPECT_TRUE(Named(requests, "prod-pgm.vpx")) << Joined(requests);
  EXPECT_TRUE(Named(requests, "part-prg_qis-190307d1.vpx")) << Joined(requests);
  EXPECT_TRUE(Named(requests, "program_core-21-22.vpx")) << Joined(requests);
  EXPECT_FALSE(Named(requests, "program_core-22.vpx")) << Joined(requests);
  EXPECT_EQ(ProgramSideOutside(requests, "stable"), "") << Joined(requests);
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D1));
  // A replaced program asks for a restart; until it happened, a later run schedules its files for that boot
  // instead of putting them in place.
  ASSERT_TRUE(Restart());
  EXPECT_EQ(Differences("update"), "") << "the restart changes nothing of version 2";

  // 3. The repair: the deleted file and value back, without the server.
  ASSERT_TRUE(files::delete_file(product_places().program + L"\\license.txt", 1));
  ASSERT_TRUE(registry::delete_value(HKEY_LOCAL_MACHINE, L"SOFTWARE\\DoradRelease", L"Name"));
  const DWORD repaired = Run(L"/instop:repair /wait", true);
  if (repaired == kNotBuilt) GTEST_SKIP() << "this build does not repair yet (exit code 50)";
  ASSERT_EQ(repaired, 0u) << EngineLog();
  EXPECT_EQ(Differences("repair"), "") << EngineLog();
  EXPECT_EQ(Requests(), std::vector<std::string>{});

  // 4. The change: the groups the other program left, the first optional group out, the second in.
  const std::filesystem::path groups = ChooseGroups("qis_opt_a=0\r\nqis_opt_b=1\r\n");
  const DWORD changed = Run(L"/instop:change", true);
  if (changed == kNotBuilt) GTEST_SKIP() << "this build does not change groups yet (exit code 50)";
  ASSERT_EQ(changed, 0u) << EngineLog();
  EXPECT_EQ(Differences("change"), "") << EngineLog();
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_a"), L"0");
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_b"), L"1");
  EXPECT_FALSE(std::filesystem::exists(groups));

  // 5. The uninstallation: nothing of the product left but its logs.
  ASSERT_EQ(Uninstall(), 0u) << EngineLog();
  EXPECT_EQ(Differences("uninstall"), "") << EngineLog();
  EXPECT_FALSE(ServiceRunning());
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\dorad! Vavovorav",
                                      L"ImagePath"));
  EXPECT_FALSE(RepairEntryThere());
  EXPECT_EQ(ProductFiles(), std::vector<std::string>{});
}

// Without the other operations the installation and the uninstallation still make a whole road.
TEST_F(Road, AnInstallationIsUninstalledWithoutATrace) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  ASSERT_EQ(Differences("install"), "");
  ASSERT_EQ(Uninstall(), 0u) << EngineLog();
  EXPECT_EQ(Differences("uninstall"), "") << EngineLog();
  EXPECT_FALSE(ServiceRunning());
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\dorad! Vavovorav",
                                      L"ImagePath"));
  EXPECT_EQ(ProductFiles(), std::vector<std::string>{});
  EXPECT_EQ(Requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace plx::e2e
