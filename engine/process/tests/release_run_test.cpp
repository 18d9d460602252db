// Self-extracting runs of the real program over release trees of the repository builder in C:\Sfx: the
// description load and its box, the build check, the GUI start, the SecureBoot and pending-restart gates,
// the hand-off to the next-generation installer started from an installer stub, and the "Sfx" folder's
// deletion at the next restart after every run.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files/directories.h"
#include "base/helpers/file_content.h"
#include "system/registry/registry_functions.h"
#include "tests/support/dacl_bytes.h"
#include "engine/process/tests/detection_fixture.h"
#include "base/root/objects/shared_objects.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/program_run_fixture.h"
#include "engine/process/tests/release_run_fixture.h"
#include "engine/state/secure_mutex.h"
#include "platform/message_boxes.h"
#include "platform/wide.h"
#include "tests/support/network_fixture.h"
#include "tools/repo/release_builder.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/footer_signer.h"
#include "tools/sign/host_files.h"

namespace plx::mervik {
namespace {

using testing::Count;
using testing::ReadHostFile;
using testing::kSilent;
using bytes = std::vector<std::uint8_t>;

constexpr DWORD kCannotContinue = 0xA003;
const wchar_t kStubCommand[] = L"\"C:\\Stub\\stub.exe\" /sfx /guid:g /x";
// What the run ends with once it reaches the silent installation: these releases' parts carry no install
// scripts, so the pre-installation's group evaluation finds no definitions.
constexpr DWORD kOperationMissing = 0xA10C;
const char kSecureBootRefusal[] = "Internal build cannot be installed on SecureBoot system for security reason!";
const wchar_t kWithGui[] = L"/sfx /sfxstorage:C:\\Sfx";


using testing::ReleaseRun;
using testing::Version;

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
      {"good tree with GUI", kWithGui + skip, 2000, 2000, false, true, false, 0, {kHtmLayout}, {}, {}},
      {"SecureBoot, silent", kSilent, 2000, 2000, false, true, false, kCannotContinue, {}, {kSecureBootRefusal}, {}},
      {"no SecureBoot, silent", kSilent, 2000, 2000, false, false, false, kOperationMissing, {}, {},
       {kSecureBootRefusal}},
      {"pending restart without a product", kSilent + skip, 2000, 2000, false, true, true, kCannotContinue, {}, {},
       {}},
      // The engine ends the run with a code of its own rather than taking the host program down.
      {"configuration that cannot be read", kSilent + skip + L" /configdef:C:\\missing.def", 2000, 2000, false, true,
       false, 0x80004005, {}, {"Error reading 'C:\\missing.def'!"}, {}, false},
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

// The user's cancel is the global-shutdown event, set before the run: the installation's own clearing of
// the hub's flag does not reset it, so the copy of the packages into the setup folder sees it first. A
// fresh installation cancelled there needs no uninstallation: the copy takes its setup folder away.
TEST_F(ReleaseRun, AFreshInstallationCancelledWhileItsPackagesAreCopiedLeavesNothingAndNoRepair) {
  Make();
  WriteScriptedSfx(Version(2000));
  const HANDLE cancel = root::CreateSharedEvent(nullptr, 0x4007D, TRUE, root::kSharedEventManualReset, EVENT_ALL_ACCESS);
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(SetEvent(cancel));
  const DWORD code = RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check");
  CloseHandle(cancel);
  const std::string log = EngineLog();
  EXPECT_EQ(code, 0xA104u) << log;
  EXPECT_EQ(Count(log, "User has cancelled the installation. Performing uninstall..."), 0u);
  const std::wstring program_folder = L"C:\\Program Files\\Dorad Software\\Dorad";
  EXPECT_FALSE(files::directory_exists(program_folder + L"\\setup"));
  for (const char* type : {"setup", "program", "vps"}) {
    EXPECT_FALSE(files::file_exists(program_folder + L"\\" + platform::from_utf8(type) + L".txt")) << type;
    std::wstring value;
    EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\DoradRelease", platform::from_utf8(type).c_str(),
                                      value))
        << type;
  }
  std::wstring repair;
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    L"PxRepair", repair))
      << "the user chose not to have the product";
}

// A package missing from the set: the copy fails with its code, nothing is uninstalled, and the repair
// stays for the next logon.
TEST_F(ReleaseRun, AFreshInstallationWhosePackageIsMissingEndsWithTheCopysCode) {
  Make(true, 100);
  WriteScriptedSfx(Version(2000));
  ASSERT_TRUE(std::filesystem::remove(machine_->host_c("Sfx/program_files-21.vpx")));
  const DWORD code = RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check");
  const std::string log = EngineLog();
  // The package engine's code for a package it could neither copy nor download.
  EXPECT_EQ(code, 0xA31Du) << log;
  EXPECT_EQ(Count(log, "UpdateVPXs: package program_files was not updated. Status: 41757 (0x0000A31D) []"), 1u);
  EXPECT_EQ(Count(log, "Product installation has started."), 1u);
  EXPECT_EQ(log.find("Performing uninstall"), std::string::npos);
  EXPECT_EQ(Count(log, "Set event sending '70.4'."), 1u);
  EXPECT_FALSE(files::file_exists(L"C:\\Program Files\\Dorad Software\\Dorad\\program.txt"));
  std::wstring repair;
  EXPECT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                   L"PxRepair", repair));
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
