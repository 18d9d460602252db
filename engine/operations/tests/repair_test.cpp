// Repairs by the real program after a silent installation of a release of the repository builder: the
// deleted file and registry value come back from the packages of the setup folder without the network, a
// program of major 19 or above copies the setup binaries first, a requested edition is not taken, a state
// of few components is not merged, and the repair entry an interrupted installation leaves runs at the next
// logon.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files/operations/file_operations.h"
#include "base/helpers/file_content.h"
#include "engine/process/tests/release_run_fixture.h"
#include "packages/setup_state/setup_ini/setup_ini.h"
#include "platform/machine/sessions/logon.h"
#include "platform/base/wide.h"
#include "system/registry/registry_functions.h"
#include "tests/support/network_fixture.h"

namespace plx::mervik {
namespace {

using testing::bytes;
using testing::Count;

constexpr const wchar_t* kProgramFolder = L"C:\\Program Files\\Dorad Software\\Dorad";
constexpr const wchar_t* kSetupFolder = L"C:\\Program Files\\Dorad Software\\Dorad\\setup";
constexpr const wchar_t* kReleaseKey = L"SOFTWARE\\DoradRelease";
constexpr const wchar_t* kRunOnce = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

std::uint32_t ProgramOfMajor(std::uint32_t major) { return (major << 24) | 0x00030000u | 2000u; }

class Repair : public testing::ReleaseRun {
 protected:
  // A silent installation of the scripted release whose program part is at `program_version`; the
  // repository URL names the local server, which the installation may ask.
  void Install(std::uint32_t program_version) {
    Make();
    repository_url_ = server_.url("/repo");
    WriteScriptedSfx(program_version);
    ASSERT_EQ(RunProgram(std::wstring(testing::kSilent) + L" /skip_secure_boot_check"), 0u) << EngineLog();
    RecordInstalledFolders();
    requests_after_installation_ = server_.requests().size();
  }
  static std::wstring FileOf(const char* part) { return std::wstring(kProgramFolder) + L"\\" + platform::from_utf8(part) + L".txt"; }
  // The file and registry value of a part or group taken away.
  static void Damage(const char* part) {
    ASSERT_TRUE(files::delete_file(FileOf(part), 1));
    ASSERT_TRUE(registry::delete_value(HKEY_LOCAL_MACHINE, kReleaseKey, platform::from_utf8(part).c_str()));
  }
  // The file of a part (or group) holds the release's bytes and its registry value the same text.
  static bool Intact(const char* part, const char* kind = "part") {
    const std::string expected = std::string("the ") + part + " " + kind;
    std::wstring value;
    const bool has_value =
        registry::get_string(HKEY_LOCAL_MACHINE, kReleaseKey, platform::from_utf8(part).c_str(), value);
    return files::file_exists(FileOf(part)) &&
           files::get_file_content(FileOf(part)) == bytes(expected.begin(), expected.end()) && has_value &&
           value == platform::from_utf8(expected);
  }
  static SetupIni InstalledState() {
    SetupIni ini;
    ini.SetSetupFolder(kSetupFolder, false);
    EXPECT_TRUE(ini.Read());
    return ini;
  }
  void ExpectNoRequestSinceInstallation() {
    EXPECT_EQ(server_.requests().size(), requests_after_installation_) << "the repair went to the network";
  }
  void TearDown() override {
    EXPECT_TRUE(server_.failures().empty());
    ReleaseRun::TearDown();
  }

  plx::testing::net::update_server server_;
  std::size_t requests_after_installation_ = 0;
};

TEST_F(Repair, ThePackagesOfTheSetupFolderPutBackWhatWasRemovedAndOnlyMajor19CopiesTheSetupBinaries) {
  struct Row {
    const char* name;
    std::uint32_t major;
    bool setup_copied;
  };
  for (const Row& row : {Row{"major 19", 19, true}, Row{"major 18", 18, false}}) {
    SCOPED_TRACE(row.name);
    Install(ProgramOfMajor(row.major));
    Damage("program");
    Damage("setup");

    const DWORD code = RunProgram(L"/instop:repair /wait");
    const std::string log = EngineLog();
    EXPECT_EQ(code, 0u) << log;
    EXPECT_TRUE(Intact("program"));
    EXPECT_TRUE(Intact("vps"));
    // The setup part is not one of the repaired parts: only the copy of the setup binaries restores it.
    EXPECT_EQ(Intact("setup"), row.setup_copied);
    EXPECT_EQ(Count(log, "CopySetupBinaries has started."), row.setup_copied ? 1u : 0u);
    EXPECT_EQ(Count(log, "Program Repair has started."), 1u);
    EXPECT_EQ(Count(log, "Set event sending '70.20'."), 1u);
    EXPECT_EQ(Count(log, "Set event sending '70.21'."), 1u);
    // The repair's event report: the release's servers.def names no event server.
    EXPECT_EQ(Count(log, "Statistics event 'repair_progress_start' not sent with error 0x0000000D (Unable to choose "
                         "statistics server - there are no appropriate servers!)!"),
              1u);
    ExpectNoRequestSinceInstallation();
    machine_.reset();
  }
}

// The release's program part stores two groups: too few to merge, so the repair selects by the definitions'
// defaults whatever the stored state says; with ten stored groups the stored "off" of a group is kept.
TEST_F(Repair, AStateOfFewComponentsIsNotMergedAndTheRequestedEditionIsNotTaken) {
  struct Row {
    const char* name;
    std::size_t more_groups;
    bool restored;
  };
  const std::string kFew = "there are few components in product state";
  for (const Row& row : {Row{"two stored groups", 0, true}, Row{"ten stored groups", 8, false}}) {
    SCOPED_TRACE(row.name);
    extra_groups_[L"program"] = {{"extra"}};
    Install(ProgramOfMajor(18));
    SetupIni ini = InstalledState();
    ASSERT_EQ(ini.parts[L"program"].groups[L"qis_extra"], 1);
    ini.parts[L"program"].groups[L"qis_extra"] = 0;
    for (std::size_t i = 0; i < row.more_groups; ++i) ini.parts[L"program"].groups[L"qis_kept" + std::to_wstring(i)] = 1;
    ASSERT_TRUE(ini.Save());
    Damage("extra");

    // Nothing installed here names an edition but the one detection records (not a business edition).
    const std::int32_t requested = 14;
    const DWORD code = RunProgram(L"/instop:repair /wait /edition:" + std::to_wstring(requested));
    const std::string log = EngineLog();
    EXPECT_EQ(code, 0u) << log;
    EXPECT_EQ(Intact("extra", "group"), row.restored);
    EXPECT_EQ(Count(log, kFew) > 0, row.more_groups == 0);
    const SetupIni after = InstalledState();
    EXPECT_NE(after.real_edition, requested) << "the repair keeps the current edition";
    EXPECT_EQ(after.real_edition, after.edition);
    machine_.reset();
  }
}

// An installation interrupted before its end leaves the repair entry; the next logon runs it.
TEST_F(Repair, TheRepairEntryOfAnInterruptedInstallationRunsAtTheNextLogon) {
  Install(ProgramOfMajor(25));
  std::wstring entry;
  ASSERT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, kRunOnce, L"PxRepair", entry));
  EXPECT_EQ(entry, L"\"" + std::wstring(kSetupFolder) + L"\\mervik.exe\" /instop:repair /wait");
  // The release carries no host program: the one of the test takes its place in the setup folder.
  const std::filesystem::path setup = machine_->host_c("Program Files/Dorad Software/Dorad/setup");
  std::filesystem::create_symlink(PLX_TEST_HOST_PROGRAM, setup / "mervik.exe");
  std::filesystem::create_symlink(PLX_TEST_ENGINE, setup / "Mervik.dll");
  std::filesystem::create_symlink(PLX_TEST_BLOCKER, setup / "haltrun.exe");
  Damage("program");
  Damage("vps");

  const platform::logon_report report = platform::logon_machine();
  EXPECT_TRUE(report.ok);
  ASSERT_EQ(report.run_once.size(), 1u);
  EXPECT_NE(report.run_once[0].find(L"=> exit code 0"), std::wstring::npos) << platform::to_utf8(report.run_once[0]);
  EXPECT_TRUE(Intact("program"));
  EXPECT_TRUE(Intact("vps"));
  EXPECT_TRUE(Intact("setup"));
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, kRunOnce, L"PxRepair", entry)) << "no repair is left";
  ExpectNoRequestSinceInstallation();
}

}  // namespace
}  // namespace plx::mervik
