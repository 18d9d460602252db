// Self-extracting runs of the real program over release trees of the repository builder in C:\Sfx: the
// description load and its box, the build check, the GUI start, the SecureBoot and pending-restart gates,
// the hand-off to the next-generation installer started from an installer stub, and the "Sfx" folder's
// deletion at the next restart after every run.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/helpers/file_content.h"
#include "system/processes/security/file_security.h"
#include "system/registry/registry_functions.h"
#include "tests/support/case_sensitive_dirs.h"
#include "tests/support/dacl_bytes.h"
#include "engine/process/tests/detection_fixture.h"
#include "base/root/objects/shared_objects.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "engine/process/tests/program_run_fixture.h"
#include "engine/process/tests/release_run_fixture.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "packages/engine/shutdown_blocker.h"
#include "products/identity/this_product.h"
#include "system/processes/services/services.h"
#include "system/shell/launch_queue.h"
#include "engine/state/secure_mutex.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/base/wide.h"
#include "tests/support/network_fixture.h"
#include "tests/support/service_processes.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/footer_signer.h"
#include "tools/sign/host_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::Count;
using testing::ReadHostFile;
using testing::ReleaseRun;
using testing::SetupRun;
using testing::Version;
using testing::kSilent;
using bytes = std::vector<std::uint8_t>;

constexpr DWORD kCannotContinue = 0xA003;
const wchar_t kStubCommand[] = L"\"C:\\Stub\\stub.exe\" /sfx /guid:g /x";
// What the run ends with once it reaches the silent installation: these releases' parts carry no install
// scripts, so the pre-installation's group evaluation finds no definitions.
constexpr DWORD kOperationMissing = 0xA10C;
const char kSecureBootRefusal[] = "Internal build cannot be installed on SecureBoot system for security reason!";
const wchar_t kWithGui[] = L"/sfx /sfxstorage:C:\\Sfx";


TEST_F(ReleaseRun, TheDescriptionsBuildsAndGatesOfASelfExtractingRun) {
  const std::string kCorrupted = " installer is unable to continue because the installer is corrupted or is "
                                 "forbidden to run on this machine.";
  const std::string kOldBuild = "internal setup or program version is lower or equal to 1995";
  const std::string kHtmLayout = "HTMLayout.dll cannot be loaded to properly start GUI.";
  struct Row {
    const char* name;
    std::wstring options;
    std::uint32_t setup_build = 2000, program_build = 2000;
    bool damaged = false;
    bool secure_boot = true;
    bool reboot_marker = false;
    DWORD exit_code = 0;
    std::vector<std::string> boxes;  // a part of each box's text, in order
    std::vector<std::string> lines;
    std::vector<std::string> absent;
    bool sfx_scheduled = true;  // an error past every handling point ends the run before that step
  };
  const std::wstring skip = L" /skip_secure_boot_check";
  const std::string kDamaged = "part file part-vps-1700.vpx was not loaded. Status: 40962";
  const Row rows[] = {
      // The package engine's code of the damaged part, 0xA002.
      {"damaged part, silent", kSilent + skip, 2000, 2000, true, true, false, 0xA002, {}, {kDamaged}, {}},
      {"damaged part, with GUI", kWithGui + skip, 2000, 2000, true, true, false, 0xA002,
       {kCorrupted + std::string(" For more information please see the Setup.log file.\r\n\r\nReason: ")},
       {kDamaged}, {}},
      {"setup build 1995, silent", kSilent + skip, 1995, 2000, false, true, false, kCannotContinue, {}, {}, {}},
      {"program build 1995, with GUI", kWithGui + skip, 2000, 1995, false, true, false, kCannotContinue, {kOldBuild},
       {}, {}},
      {"builds 1996", kSilent + skip, 1996, 1996, false, true, false, kOperationMissing, {}, {}, {}},
      // Without "HTMLayout.dll" beside the engine the GUI cannot start: nothing is done, and the run says so.
      {"good tree with GUI", kWithGui + skip, 2000, 2000, false, true, false, kCannotContinue, {kHtmLayout}, {}, {}},
      {"SecureBoot, silent", kSilent, 2000, 2000, false, true, false, kCannotContinue, {}, {kSecureBootRefusal}, {}},
      {"no SecureBoot, silent", kSilent, 2000, 2000, false, false, false, kOperationMissing, {}, {},
       {kSecureBootRefusal}},
      {"pending restart without a product", kSilent + skip, 2000, 2000, false, true, true, kCannotContinue, {}, {},
       {}},
      // A configuration that cannot be read is logged and the store's defaults taken: the run goes on.
      {"configuration that cannot be read", kSilent + skip + L" /configdef:C:\\missing.def", 2000, 2000, false, true,
       false, kOperationMissing, {}, {"Error reading 'C:\\missing.def'!"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Make(row.secure_boot);
    WriteSfx(row.setup_build, row.program_build, row.damaged);
    if (row.reboot_marker) {
      const std::wstring folder = PersistentDataFolder();
      ASSERT_TRUE(files::create_directories(folder));
      const HANDLE marker = CreateFileW((folder + L"\\Reboot.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        0, nullptr);
      ASSERT_NE(marker, INVALID_HANDLE_VALUE);
      CloseHandle(marker);
    }
    const DWORD code = RunProgram(row.options);
    const std::string log = EngineLog();
    EXPECT_EQ(code, row.exit_code) << log;
    const auto boxes = platform::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), row.boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_NE(platform::to_utf8(boxes[i].text).find(row.boxes[i]), std::string::npos)
          << platform::to_utf8(boxes[i].text);
    }
    for (const std::string& line : row.lines) EXPECT_EQ(Count(log, line), 1u) << line;
    for (const std::string& line : row.absent) EXPECT_EQ(Count(log, line), 0u) << line;
    EXPECT_EQ(SfxDeletionScheduled(), row.sfx_scheduled);
    machine_.reset();
  }
}

TEST_F(ReleaseRun, ASilentInstallationOverAHigherInstalledVersionOfTheSameProductIsRefused) {
  struct Row {
    const char* name;
    std::uint32_t installed;
    const wchar_t* prod;
    DWORD exit_code;
  };
  const Row rows[] = {
      {"higher, same product", Version(2001), L"qis", kCannotContinue},
      {"same version", Version(2000), L"qis", kOperationMissing},
      {"higher, another product", Version(2001), L"other", kOperationMissing},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Make();
    testing::RegisterProduct();
    SetupIni state = testing::CompleteState();
    state.parts[L"program"].current.version = row.installed;
    testing::WriteState(state);
    WriteSfx();
    EXPECT_EQ(RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check /prod:" + row.prod), row.exit_code)
        << EngineLog();
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
    EXPECT_TRUE(SfxDeletionScheduled());
    machine_.reset();
  }
}

TEST_F(ReleaseRun, AFreshSilentInstallationPutsTheReleaseOnTheMachine) {
  const std::wstring program_folder = L"C:\\Program Files\\Dorad Software\\Dorad";
  const std::wstring setup_folder = program_folder + L"\\setup";
  {
    Make();
    WriteScriptedSfx(Version(2000));
    const DWORD code = RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check");
    const std::string log = EngineLog();
    ASSERT_EQ(code, 0u) << log;
    EXPECT_EQ(Count(log, "Product installation has started."), 1u);
    EXPECT_EQ(Count(log, "Set event sending '70.3'."), 1u);
    EXPECT_EQ(Count(log, "Set event sending '70.4'."), 1u);
    EXPECT_EQ(Count(log, "Performing uninstall"), 0u);
    EXPECT_EQ(Count(log, "SaveState: reboot is not needed."), 1u);
    for (const char* type : {"setup", "program", "vps"}) {
      SCOPED_TRACE(type);
      const std::string expected = std::string("the ") + type + " part";
      EXPECT_EQ(files::get_file_content(program_folder + L"\\" + platform::from_utf8(type) + L".txt"),
                bytes(expected.begin(), expected.end()));
      std::wstring value;
      EXPECT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\DoradRelease", platform::from_utf8(type).c_str(),
                                       value));
      EXPECT_EQ(value, platform::from_utf8(expected));
    }
    EXPECT_EQ(plx::testing::FileDaclBytes(program_folder.c_str()),
              plx::testing::SddlDaclBytes(MervikProcess::ProgramFolderSddlFor(10, 0).c_str()));
    // The embedded updates' folder is the setup folder's own, writable by SYSTEM and Administrators only.
    EXPECT_EQ(plx::testing::FileDaclBytes((setup_folder + L"\\SfxEmUpdates").c_str()),
              plx::testing::SddlDaclBytes(L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FRFX;;;BU)"));
    SetupIni ini;
    ini.SetSetupFolder(setup_folder, false);
    ASSERT_TRUE(ini.Read());
    for (const wchar_t* part : {L"setup", L"program", L"vps"}) {
      EXPECT_EQ(ini.parts.count(part), 1u) << platform::to_utf8(part);
    }
    EXPECT_EQ(ini.parts[L"program"].current.version, static_cast<std::int32_t>(Version(2000)));
    // No service of the product runs here: the repair stays for the next logon.
    std::wstring repair;
    EXPECT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                     L"PxRepair", repair));
    EXPECT_EQ(repair, L"\"" + setup_folder + L"\\mervik.exe\" /instop:repair /wait");
    machine_.reset();
  }
}

// An installation over an old program generation leaves the setup files that generation used to the next
// restart, as the program update does; over a newer generation it leaves them alone.
TEST_F(ReleaseRun, AnInstallationOverAnOldGenerationSchedulesItsObsoleteSetupFiles) {
  for (const std::uint32_t installed : {1990u, 1999u}) {
    SCOPED_TRACE(installed);
    Make();
    testing::RegisterProduct();
    SetupIni state = testing::CompleteState();
    state.parts[L"program"].current.version = Version(installed);
    testing::WriteState(state);
    WriteScriptedSfx(Version(2000));
    const DWORD code = RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check /prod:qis");
    ASSERT_EQ(code, 0u) << EngineLog();
    std::vector<std::wstring> pending;
    registry::get_multi_string(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                               L"PendingFileRenameOperations", pending);
    const std::wstring obsolete = L"\\??\\" + state.setup_folder + L"\\setup.ovr";
    const bool scheduled = std::find(pending.begin(), pending.end(), obsolete) != pending.end();
    EXPECT_EQ(scheduled, installed <= 1995) << ::testing::PrintToString(pending);
    machine_.reset();
  }
}

// A program folder that someone made before the installation (here with write access for every user)
// gets the product's access list, as a new one would.
TEST_F(ReleaseRun, AProgramFolderMadeBeforeTheInstallationGetsTheProductsAccessList) {
  const std::wstring program_folder = L"C:\\Program Files\\Dorad Software\\Dorad";
  Make();
  WriteScriptedSfx(Version(2000));
  ASSERT_TRUE(files::create_directories(program_folder));
  ASSERT_TRUE(systools::SetFileSecurityFromSddl(program_folder, L"D:P(A;OICI;FA;;;BU)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
                                                false));
  const DWORD code = RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check");
  ASSERT_EQ(code, 0u) << EngineLog();
  EXPECT_EQ(plx::testing::FileDaclBytes(program_folder.c_str()),
            plx::testing::SddlDaclBytes(MervikProcess::ProgramFolderSddlFor(10, 0).c_str()));
  machine_.reset();
}

// The program part installs and starts the product's service (a service peer that reports running); the
// installation's end finds it running and drops the repair at the next logon.
TEST_F(ReleaseRun, AFreshInstallationWhoseServiceRunsLeavesNoRepair) {
  Make();
  plx::testing::install_peer(machine_->host_c("Tools/service_peer.exe"), "service_peer");
  const std::string service = platform::to_utf8(branding::GetThisLegacyVavovoravName());
  WriteScriptedSfx(Version(2000),
                   "<install-service order='60'><name>" + service + "</name><display-name>" + service +
                       "</display-name><image-path>C:\\Tools\\service_peer.exe</image-path><service-type>OwnProcess"
                       "</service-type><service-start-type>Demand</service-start-type></install-service>"
                       "<start-service order='61'><name>" + service + "</name></start-service>",
                   "<stop-service order='1'><name>" + service + "</name></stop-service>"
                   "<uninstall-service order='2'><name>" + service + "</name></uninstall-service>");

  // Not on a pipe: the service process the run starts would hold it open.
  const DWORD code = plx::testing::finish_program(plx::testing::start_program(
      std::wstring(L"\"C:\\Program Files\\Dorad\\mervik.exe\" ") + kSilent + L" /skip_secure_boot_check"));

  const std::string log = EngineLog();
  EXPECT_EQ(code, 0u) << log;
  EXPECT_EQ(systools::QueryServiceState(branding::GetThisLegacyVavovoravName()), static_cast<DWORD>(SERVICE_RUNNING));
  std::wstring repair;
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    L"PxRepair", repair))
      << platform::to_utf8(repair);
  // The service process outlives the run; it ends with the test.
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(manager, nullptr);
  std::vector<SC_HANDLE> services{
      OpenServiceW(manager, branding::GetThisLegacyVavovoravName().c_str(), SERVICE_QUERY_STATUS)};
  CloseServiceHandle(manager);
  ASSERT_NE(services[0], nullptr);
  plx::testing::end_services(services);
}

// The reboot markers follow the major version of the program part the installation has put in place; each
// is listed for deletion at the next boot and gone after it.
TEST_F(ReleaseRun, TheRebootMarkersFollowTheInstalledProgramsMajorVersion) {
  struct Row {
    std::uint32_t major;
    bool zasp, x64;
  };
  const Row rows[] = {{10, true, true}, {18, false, true}, {19, false, false}};
  const std::wstring setup = L"C:\\Program Files\\Dorad Software\\Dorad\\setup\\";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.major);
    Make();
    WriteScriptedSfx((row.major << 24) | 0x00030000u | 2000u);
    EXPECT_EQ(RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check"), 0u) << EngineLog();
    for (const auto& [name, expected] : {std::pair{L"VpsZaspReboot.txt", row.zasp}, std::pair{L"Vps64Reboot.txt", row.x64}}) {
      SCOPED_TRACE(platform::to_utf8(name));
      EXPECT_EQ(files::file_exists(setup + name), expected);
      EXPECT_EQ(DeletionScheduled(std::wstring(L"\\") + name), expected);
    }
    // The run's own "Sfx" deletion finds no folder here and fails the tool's report; only the markers count.
    std::string restart;
    plx::testing::run_machine_tool("restart", &restart);
    EXPECT_EQ(Count(restart, "Reboot.txt deleted\n"), (row.zasp ? 1u : 0u) + (row.x64 ? 1u : 0u)) << restart;
    EXPECT_FALSE(files::file_exists(setup + L"VpsZaspReboot.txt"));
    EXPECT_FALSE(files::file_exists(setup + L"Vps64Reboot.txt"));
    EXPECT_TRUE(files::file_exists(setup + L"setup.ini")) << "the restart removes only what was scheduled";
    machine_.reset();
  }
}

// The product's folders as the installation finds them: a case-sensitive data folder stops it before any
// folder is made or file copied; a plain file in the program folder's place gives way to the folder.
TEST_F(ReleaseRun, TheInstallationsFoldersAsItFindsThem) {
  const std::wstring program_folder = L"C:\\Program Files\\Dorad Software\\Dorad";
  struct Row {
    const char* name;
    bool case_sensitive_data;
    bool file_in_program_place;
    DWORD exit_code;
  };
  const Row rows[] = {
      {"case-sensitive data folder", true, false, 0xA10D},
      {"a file where the program folder goes", false, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Make();
    WriteScriptedSfx(Version(2000));
    const std::wstring data = ProductDataFolder();
    if (row.case_sensitive_data) {
      ASSERT_TRUE(files::create_directories(data));
      ASSERT_TRUE(plx::testing::mark_case_sensitive(data));
    }
    if (row.file_in_program_place) {
      ASSERT_TRUE(files::create_directories(L"C:\\Program Files\\Dorad Software"));
      Write("Program Files/Dorad Software/Dorad", bytes{'x'});
    }
    const DWORD code = RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check");
    const std::string log = EngineLog();
    EXPECT_EQ(code, row.exit_code) << log;
    EXPECT_EQ(Count(log, "Install directory '" + platform::to_utf8(data) + "' is case-sensitive which is not supported."),
              row.case_sensitive_data ? 1u : 0u);
    EXPECT_EQ(files::directory_exists(program_folder), !row.case_sensitive_data);
    EXPECT_EQ(files::file_exists(program_folder + L"\\program.txt"), !row.case_sensitive_data);
    EXPECT_EQ(files::directory_exists(program_folder + L"\\setup"), !row.case_sensitive_data) << "nothing copied";
    machine_.reset();
  }
}

// In Safe Mode a successful installation owes a restart, which the run's state records.
TEST_F(ReleaseRun, AFreshInstallationInSafeModeAsksForARestart) {
  Make(true, 1.0, 1);
  WriteScriptedSfx(Version(2000));
  const DWORD code = RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check");
  const std::string log = EngineLog();
  EXPECT_EQ(code, 0u) << log;
  EXPECT_TRUE(files::file_exists(L"C:\\Program Files\\Dorad Software\\Dorad\\program.txt"));
  EXPECT_EQ(Count(log, "SaveState: reboot is needed."), 1u) << log;
}

// The outro page of a successful installation in Safe Mode tells of the restart. (An engine run in this
// process keeps its machine: one machine per test.)
TEST_F(ReleaseRun, ASuccessfulInstallationInSafeModeEndsWithTheRestartOutcome) {
  Make(true, 1.0, 1);
  WriteScriptedSfx(Version(2000));
  const InProcessOutcome outcome = RunInProcess(nullptr);
  EXPECT_EQ(outcome.result, 0u);
  EXPECT_EQ(outcome.result_kind, 3);
}

// Asks the hub to cancel at its first report after the program part has written the value `value`: the
// actions run in their fixed order, so the cancel comes at the same action in every run.
class CancelAfterValue final : public ProgressInterface {
 public:
  explicit CancelAfterValue(std::wstring value) : value_(std::move(value)) {}
  void SetTitle(ProgressCallback*, const wchar_t*) override {}
  void SetDescription(ProgressCallback* hub, const wchar_t*) override { Check(hub); }
  void SetProgress(ProgressCallback* hub, std::int32_t, std::int32_t) override { Check(hub); }
  void ShowProgress(ProgressCallback*, bool) override {}
  void SetIndeterminate(ProgressCallback*, bool, std::int32_t) override {}
  void EnableCancel(ProgressCallback*, bool) override {}
  void Notify(std::int32_t) override {}
  bool requested = false;
  bool committed = false;  // the program part's file was in place when the cancel was asked

 private:
  void Check(ProgressCallback* hub) {
    std::wstring text;
    if (requested || !registry::get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\DoradRelease", value_.c_str(), text)) {
      return;
    }
    requested = true;
    committed = files::file_exists(L"C:\\Program Files\\Dorad Software\\Dorad\\program.txt");
    hub->RequestCancel();
  }
  std::wstring value_;
};

// The user cancels while the program part's actions run, after its files were committed: the fresh
// installation undoes itself and leaves nothing of the release, nor a repair against the user's choice.
TEST_F(ReleaseRun, AFreshInstallationCancelledAtAnActionIsUninstalled) {
  Make();
  const std::string key = "<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\DoradRelease</key>";
  std::string late_install, late_uninstall;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "<name>late" + std::to_string(i) + "</name>";
    late_install += "<registry-set-value order='60'>" + key + name + "<value-string>x</value-string></registry-set-value>";
    late_uninstall += "<registry-delete-value order='1'>" + key + name + "</registry-delete-value>";
  }
  WriteScriptedSfx(Version(2000), late_install, late_uninstall);
  log::testing::calls().clear();
  CancelAfterValue cancel(L"late2");
  const InProcessOutcome outcome = RunInProcess(&cancel);
  EXPECT_TRUE(cancel.requested);
  EXPECT_TRUE(cancel.committed);
  EXPECT_EQ(outcome.result, 0xA104u);
  EXPECT_EQ(testing::Logged("User has cancelled the installation. Performing uninstall...", log::level::warning), 1u);
  EXPECT_EQ(testing::Logged("Product uninstallation has started."), 1u);
  const std::wstring program_folder = L"C:\\Program Files\\Dorad Software\\Dorad";
  for (const char* type : {"setup", "program", "vps"}) {
    EXPECT_FALSE(files::file_exists(program_folder + L"\\" + platform::from_utf8(type) + L".txt")) << type;
  }
  for (const std::wstring value : {L"setup", L"program", L"vps", L"late0", L"late2", L"late7"}) {
    std::wstring text;
    EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\DoradRelease", value.c_str(), text))
        << platform::to_utf8(value);
  }
  std::wstring repair;
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    L"PxRepair", repair));
}

// The engine killed while the commit of a fresh installation puts the release's files in place: after the
// restart every file is there whole or not at all, no staged copy of the others is left, and the repair entry
// left for the next logon runs the setup folder's engine then (this release's setup part brings no engine, so
// the logon reports the program that is not there).
TEST_F(ReleaseRun, AnInstallationKilledDuringItsCommitLeavesWholeFilesAndTheRepair) {
  const std::wstring program_folder = L"C:\\Program Files\\Dorad Software\\Dorad";
  const std::wstring options = std::wstring(kSilent) + L" /skip_secure_boot_check";
  DWORD code = 0;
  // The engine's processes take the fault injection from the Windows environment they inherit; this test
  // program read its own at its first change already.
  const auto run_with = [&](const wchar_t* name, const std::string& value) {
    ASSERT_TRUE(files::create_directories(L"C:\\Tmp"));
    SetEnvironmentVariableW(name, platform::from_utf8(value).c_str());
    code = RunProgram(options);
    SetEnvironmentVariableW(name, nullptr);
  };
  // The commit's changes of a whole run: the renames onto the release's files, by their targets (other threads'
  // changes interleave in a varying order, so the kill counts only the change onto its target).
  std::vector<std::string> commits;
  {
    Make();
    WriteScriptedSfx(Version(2000));
    const std::string changes = (machine_->root() / "changes.log").string();
    run_with(L"DORAD_CHANGE_LOG", changes);
    ASSERT_EQ(code, 0u) << EngineLog();
    std::istringstream lines(ReadHostFile(changes));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t arrow = line.find(" -> ");
      if (line.rfind("Move", 0) != 0 || arrow == std::string::npos) continue;
      const std::string target = line.substr(arrow);
      if (target.ends_with("Dorad\\setup.txt") || target.ends_with("Dorad\\program.txt") ||
          target.ends_with("Dorad\\vps.txt"))
        commits.push_back(target);
    }
    machine_.reset();
  }
  ASSERT_FALSE(commits.empty());
  for (const std::string& target : {commits.front(), commits.back()}) {
    SCOPED_TRACE(target);
    Make();
    WriteScriptedSfx(Version(2000));
    SetEnvironmentVariableW(L"DORAD_CRASH_MATCH", platform::from_utf8(target).c_str());
    run_with(L"DORAD_CRASH_AT", "1");
    SetEnvironmentVariableW(L"DORAD_CRASH_MATCH", nullptr);
    EXPECT_NE(code, 0u);
    std::string restart;
    plx::testing::run_machine_tool("restart", &restart);

    for (const char* type : {"setup", "program", "vps"}) {
      SCOPED_TRACE(type);
      const std::wstring file = program_folder + L"\\" + platform::from_utf8(type) + L".txt";
      if (!files::file_exists(file)) continue;
      const std::string expected = std::string("the ") + type + " part";
      EXPECT_EQ(files::get_file_content(file), bytes(expected.begin(), expected.end()));
    }
    // The restart removed the staged copies the commit had not moved yet.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(machine_->host_c("Program Files"))) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.rfind("plx", 0) == 0 && name.ends_with(".tmp")) << entry.path() << "\n" << restart;
    }
    std::size_t whole = 0;
    for (const char* type : {"setup", "program", "vps"}) {
      whole += files::file_exists(program_folder + L"\\" + platform::from_utf8(type) + L".txt") ? 1 : 0;
    }
    EXPECT_LT(whole, 3u) << "the kill came before the last file's move";
    std::wstring repair;
    ASSERT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                     L"PxRepair", repair));
    EXPECT_EQ(repair, L"\"" + program_folder + L"\\setup\\mervik.exe\" /instop:repair /wait");

    std::string logon;
    plx::testing::run_machine_tool("logon", &logon);
    EXPECT_NE(logon.find("PxRepair: \"" + platform::to_utf8(program_folder) + "\\setup\\mervik.exe\" /instop:repair "
                         "/wait => not started: "),
              std::string::npos)
        << logon;
    EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                      L"PxRepair", repair));
    machine_.reset();
  }
}

class HandOffRun : public ReleaseRun {
 protected:
  void SetUp() override {
    Make();
    plx::testing::install_peer(machine_->host_c("Stub/stub.exe"), "installer_stub_peer");
  }
  // The installer peer's image served once at "/lumic/inst.exe", signed for `key_set` (-1: unsigned).
  std::string Serve(int key_set) {
    bytes image = sign::read_all(plx::testing::peer_program("lumic_installer_peer").string());
    plx::sign::sign_for_key_set(image, key_set);
    plx::testing::net::expectation e;
    e.path = "/lumic/inst.exe";
    plx::testing::net::answer a;
    a.body.assign(image.begin(), image.end());
    server_.expect(e, a);
    return server_.url("/lumic/inst.exe");
  }
  // The stub's plan: the program's command line, and whether the stub ends without waiting.
  void Plan(bool detach) {
    const std::string plan = "\"C:\\Program Files\\Dorad\\mervik.exe\" /sfx /silent /sfxstorage:C:\\Sfx "
                             "/skip_secure_boot_check /wait\n" +
                             std::string(detach ? "detach" : "wait") + "\n";
    Write("stub.txt", bytes(plan.begin(), plan.end()));
  }
  DWORD RunStub() {
    const auto output = plx::testing::run_program(kStubCommand);
    EXPECT_TRUE(output.started);
    return output.exit_code;
  }
  std::string InstallerLog() const { return ReadHostFile(machine_->host_c("lumic.log")); }
  void TearDown() override {
    plx::testing::expect_server_satisfied(server_);
    ReleaseRun::TearDown();
  }

  plx::testing::net::update_server server_;
};

// An installation started by the online stub on a fresh machine (its descriptions fetched from the update
// server) is delayed: the user-interface groups go to phase 1, the offered product to phase 2, the phases
// recorded in setup.ini for a silent finishing run.
TEST_F(HandOffRun, AnInstallationFromTheOnlineStubRecordsItsDelayedPhases) {
  WriteScriptedSfx(Version(2000), "", "", {"qis_gen_gui", "qis_gui_cef", "qis_cmp_kelvane"}, server_.url("/repo"));
  // The server's copy: the run downloads onto the files of C:\Sfx.
  std::filesystem::copy(machine_->host_c("Sfx"), machine_->host_c("Repo"), std::filesystem::copy_options::recursive);
  server_.serve_folder("/repo/", machine_->host_c("Repo"));
  Plan(false);
  const auto output = plx::testing::run_program(L"\"C:\\Stub\\stub.exe\" /sfx:lite /guid:g");
  EXPECT_TRUE(output.started);
  EXPECT_EQ(output.exit_code, 0u) << EngineLog();
  SetupIni ini;
  ini.SetSetupFolder(L"C:\\Program Files\\Dorad Software\\Dorad\\setup", false);
  ASSERT_TRUE(ini.Read());
  EXPECT_TRUE(ini.delayed_needed);
  for (const auto& [phase, groups] :
       {std::pair{1, std::set<std::wstring>{L"qis_gen_gui", L"qis_gui_cef"}}, std::pair{2, std::set<std::wstring>{L"qis_cmp_kelvane"}}}) {
    SCOPED_TRACE(phase);
    DelayedPhase record;
    ASSERT_TRUE(ini.GetDelayedPhase(static_cast<std::uint8_t>(phase), record));
    EXPECT_EQ(record.components, groups);
    EXPECT_EQ(record.ui_start_type, UiStartType::Silent) << "a silent start";
    EXPECT_EQ(record.setup_start_type, SetupStartType::Silent);
  }
  EXPECT_TRUE(ini.IsGroupInstalled(L"qis_program"));
  // Left to the finishing run, though nothing in their definitions keeps them unselected.
  for (const wchar_t* group : {L"qis_gen_gui", L"qis_gui_cef", L"qis_cmp_kelvane"}) {
    EXPECT_FALSE(ini.IsGroupInstalled(group)) << platform::to_utf8(group);
  }
  EXPECT_TRUE(files::file_exists(L"C:\\Program Files\\Dorad Software\\Dorad\\program.txt"));
}

TEST_F(HandOffRun, AValidInstallerStartsWithTheStubsOptionsAndItsExitCodeIsTheRuns) {
  const std::string link = Serve(0);
  WriteSfx(2000, 2000, false,
           "SwitchToLumicInstallerOnInstall=1\r\nLumicFallbackLink=" + link +
               "\r\nSwitchToLumicInstallerIiReason=why\r\n");
  Plan(false);
  EXPECT_EQ(RunStub(), 7u);
  EXPECT_EQ(InstallerLog(), "\"C:\\Sfx\\inst.exe\" /sfx /guid:g /x /ii_reason:why\n");
  const std::string log = EngineLog();
  EXPECT_EQ(Count(log, "SwitchToLumicInstallerOnInstall value exists -> downloading the lumic build from '" + link),
            1u);
  EXPECT_TRUE(SfxDeletionScheduled());
}

TEST_F(HandOffRun, AnUnsignedInstallerIsDeletedAndTheRunGoesOn) {
  const std::string link = Serve(-1);
  WriteSfx(2000, 2000, false, "SwitchToLumicInstallerOnInstall=1\r\nLumicFallbackLink=" + link + "\r\n");
  Plan(false);
  EXPECT_EQ(RunStub(), kOperationMissing);
  EXPECT_EQ(Count(EngineLog(), "Installer 'C:\\Sfx\\inst.exe' has invalid lumic DSA!"), 1u);
  EXPECT_FALSE(std::filesystem::exists(machine_->host_c("Sfx/inst.exe")));
  EXPECT_EQ(InstallerLog(), "");
}

TEST_F(HandOffRun, WhenTheStubHasEndedTheInstallerStartsWithoutOptions) {
  const std::string link = Serve(0);
  WriteSfx(2000, 2000, false, "SwitchToLumicInstallerOnInstall=1\r\nLumicFallbackLink=" + link + "\r\n");
  Plan(true);
  // The engine waits for the lock until the stub has gone, so its parent is certainly gone when it asks.
  SecureMutex lock(kEngineMutexObjectId);
  ASSERT_TRUE(lock.Take(0));
  // Not on a pipe: the engine, still waiting, would hold it open.
  EXPECT_EQ(plx::testing::finish_program(plx::testing::start_program(kStubCommand)), 0u);
  const std::string id = ReadHostFile(machine_->host_c("stub.pid"));
  const HANDLE engine = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, std::stoul(id));
  ASSERT_NE(engine, nullptr);
  lock.Release();
  ASSERT_EQ(WaitForSingleObject(engine, 120000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(engine, &code);
  CloseHandle(engine);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(InstallerLog(), "\"C:\\Sfx\\inst.exe\" \n");  // the queue adds the blank before no options
  EXPECT_EQ(Count(EngineLog(), "dep_procGetCommandLine has failed for process id "), 1u);
}

}  // namespace
}  // namespace plx::mervik
