// The host's start-up pieces in this process: its switches, the settings module's configuration, the
// self-protection trust and the crash report.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "base/root/queries/self_protection.h"
#include "base/storage/process_local_storage.h"
#include "base/storage/process_values.h"
#include "framework/settings/src/property/settings_module.h"
#include "host/crash_report.h"
#include "host/host_switches.h"
#include "host/self_defense_trust.h"
#include "host/settings_configuration.h"
#include "platform/services/devices/devices.h"
#include "platform/files/files.h"
#include "platform/objects/objects.h"
#include "platform/machine/profile_strings/profile_strings.h"
#include "platform/base/wide.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_standin.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace fs = std::filesystem;
using plx::dolbrack::BugReportArguments;
using plx::log::testing::written_call;

std::vector<written_call> CallsWithText(const std::string& text) {
  std::vector<written_call> found;
  for (const written_call& call : plx::log::testing::calls_snapshot()) {
    if (call.text == text || plx::platform::to_utf8(call.wide) == text) found.push_back(call);
  }
  return found;
}

struct LogFileCase {
  const wchar_t* command_line;
  const wchar_t* path;
  int file_level;
};

TEST(HostSwitches, ChooseTheLogFileAndItsLevel) {
  const LogFileCase cases[] = {
      {L"mervik.exe /sfx:clear", L"L:\\Logs\\Clear.log", 2},
      {L"mervik.exe /sfx:Clear", L"L:\\Logs\\Setup.log", 2},
      {L"mervik.exe /sfx", L"L:\\Logs\\Setup.log", 2},
      {L"mervik.exe /instop:update_program", L"L:\\Logs\\Update.log", 2},
      {L"mervik.exe /debug", L"L:\\Logs\\Update.log", 0},
      {L"mervik.exe --SFX=clear /Debug", L"L:\\Logs\\Clear.log", 0},
      {L"\"C:\\sfx:clear\\mervik.exe\"", L"L:\\Logs\\Update.log", 2},  // the program path is no switch
  };
  for (const LogFileCase& c : cases) {
    plx::mervik::CommandLine command_line;
    command_line.Parse(c.command_line, true);
    const plx::dolbrack::HostLogFile chosen = plx::dolbrack::ChooseHostLogFile(command_line, L"L:\\Logs");
    EXPECT_EQ(chosen.path, c.path) << plx::platform::to_utf8(c.command_line);
    EXPECT_EQ(chosen.file_level, c.file_level) << plx::platform::to_utf8(c.command_line);
  }
}

class HostMachine : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    const std::lock_guard<std::mutex> guard(plx::log::testing::calls_lock());
    plx::log::testing::calls().clear();
  }
  void Touch(const std::string& relative) const {
    fs::create_directories(machine().host_c(relative).parent_path());
    std::ofstream(machine().host_c(relative)) << "x";
  }
};

TEST_F(HostMachine, SettingsFoldersComeFromSfxStorageOrTheHostsPlace) {
  Touch("Setup/mervik.exe");
  Touch("Setup/config.def");
  Touch("Setup/bin/mervik.exe");
  Touch("Other/x/mervik.exe");
  fs::create_directories(machine().host_c("Other/x/config.def"));  // a folder is no definitions file
  struct Case {
    const wchar_t* command_line;
    const wchar_t* host_file;
    const wchar_t* data;
    const wchar_t* program;
  } cases[] = {
      {L"mervik.exe", L"C:\\Setup\\mervik.exe", L"D:\\Data", L"C:\\Setup"},
      {L"mervik.exe", L"C:\\Setup\\bin\\mervik.exe", L"D:\\Data", L"C:\\Setup"},
      {L"mervik.exe", L"C:\\Other\\x\\mervik.exe", L"D:\\Data", L"C:\\Other"},
      {L"mervik.exe /sfxstorage:C:\\Temp\\sfx", L"C:\\Setup\\bin\\mervik.exe", L"C:\\Temp\\sfx", L"C:\\Temp\\sfx"},
  };
  for (const Case& c : cases) {
    plx::mervik::CommandLine command_line;
    command_line.Parse(c.command_line, true);
    const plx::dolbrack::SettingsFolders folders =
        plx::dolbrack::ChooseSettingsFolders(command_line, c.host_file, L"D:\\Data");
    EXPECT_EQ(folders.data, c.data) << plx::platform::to_utf8(c.host_file);
    EXPECT_EQ(folders.program, c.program) << plx::platform::to_utf8(c.host_file);
  }
}

TEST(HostSettings, AreConfiguredOnceWhereTheModuleReadsThem) {
  plx::settings::Config config = plx::dolbrack::HostSettingsConfig(L"C:\\Data", L"C:\\Setup");
  plx::dolbrack::ConfigureSettingsModule(config);
  {
    const plx::storage::storage_lock hold;
    const plx::storage::ProcessValue& stored = plx::storage::FindProcessValue(
        plx::settings::ConfigEntryName().c_str(), plx::settings::config_type_name);
    ASSERT_TRUE(stored.has_type_name() && stored.value());
    const plx::settings::Config* kept = nullptr;
    std::memcpy(&kept, stored.value(), sizeof(kept));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->dataFolder, L"C:\\Data");
    EXPECT_EQ(kept->definitionsFolder, L"C:\\Setup");
    EXPECT_EQ(kept->mode, 1u);
    EXPECT_FALSE(kept->rpcMarshalingIntoService || kept->monitoring || kept->notifications);
  }
  config.dataFolder = L"C:\\Elsewhere";
  try {
    plx::dolbrack::ConfigureSettingsModule(config);
    FAIL() << "a second configuration was accepted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Module already configured");
  }
}

TEST_F(HostMachine, AnUntrustedProcessWithoutTheDriverBridgeGoesOnUntrusted) {
  auto device = std::make_shared<plx::platform::scripted_device>();
  const DWORD untrusted = 0;
  device->answer(0xB2D600CC, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&untrusted),
                                               reinterpret_cast<const BYTE*>(&untrusted) + sizeof untrusted));
  plx::platform::register_device(L"plxSP", device);
  plx::root::detail::ResetSelfProtectionDevice();
  plx::dolbrack::EnsureSelfDefenseTrust();
  const auto lines = CallsWithText("dorad! Self-Defense trust was not acquired - SelfProtection driver is not loaded.");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, plx::log::level::fatal);
  EXPECT_EQ(lines[0].site.substr(0, 9), "dolbrack|");
  plx::platform::unregister_device(L"plxSP");
  plx::root::detail::ResetSelfProtectionDevice();
}

TEST_F(HostMachine, ATrustedProcessAsksNoBridge) {
  plx::root::detail::ResetSelfProtectionDevice();  // no device: trusted
  plx::dolbrack::EnsureSelfDefenseTrust();
  EXPECT_TRUE(CallsWithText("dorad! Self-Defense trust was not acquired - SelfProtection driver is not loaded.").empty());
}

TEST(BugReport, ArgumentsNameTheProductVersionAndFolders) {
  const plx::files::file_version none;
  const plx::files::file_version version{{25, 3, 300, 7}};
  const plx::files::file_version revision_only{{0, 0, 0, 1}};
  struct Case {
    plx::branding::Brand brand;
    plx::files::file_version version;
    const wchar_t* data;
    const wchar_t* expected;
  } cases[] = {
      {plx::branding::Brand::dorad, version, L"C:\\Data",
       L"--product 5 --version 25.3.300.7 --send dumps|report --path \"C:\\Data\" --logpath \"C:\\Logs\""},
      {plx::branding::Brand::xal, version, L"C:\\Data\\",
       L"--product 70 --version 25.3.300.7 --send dumps|report --path \"C:\\Data\" --logpath \"C:\\Logs\""},
      {plx::branding::Brand::xal, none, L"C:\\Data",
       L"--product 70 --send dumps|report --path \"C:\\Data\" --logpath \"C:\\Logs\""},
      {plx::branding::Brand::tolvar, revision_only, L"C:\\Data",
       L"--product 5 --version 0.0.0.1 --send dumps|report --path \"C:\\Data\" --logpath \"C:\\Logs\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BugReportArguments(c.brand, c.version, c.data, L"C:\\Logs"), c.expected);
  }
}

// OnSetupCrash with the host file at C:\Setup\mervik.exe (a link to `image`) and Ruvex.exe beside it. The
// settings module is configured once per process, as in the host: each case needs a process of its own, as
// ctest runs them.
class SetupCrash : public HostMachine {
 protected:
  void SetUp() override {
    HostMachine::SetUp();
    plx::testing::install_program_standin(L"C:\\Setup\\Ruvex.exe");
    ::setenv("DORAD_IMAGE_PATH", "C:\\Setup\\mervik.exe", 1);
  }
  void TearDown() override {
    ::unsetenv("DORAD_IMAGE_PATH");
    HostMachine::TearDown();
  }

  void InstallHostImage(const fs::path& image) const { fs::create_symlink(image, machine().host_c("Setup/mervik.exe")); }

  void ConfigureSettings(bool community) const {
    if (!community) {
      const std::wstring ini = ::ProductDataFolder() + L"\\rider5.ini";
      fs::create_directories(machine().host_c("ProgramData/Dorad Software/Dorad"));
      ASSERT_TRUE(WritePrivateProfileStringW(L"Common", L"PropertyCommunity", L"0", ini.c_str()));
    }
    plx::dolbrack::ConfigureSettingsModule(plx::dolbrack::HostSettingsConfig(::ProductDataFolder(), L"C:\\Setup"));
  }

  // What the launcher adds to every command line: the product's settings location.
  static std::wstring SettingsPath() { return L" --settingspath \"" + ::ProductSettingsLocation() + L"\""; }

  // The one command line the bug reporter was started with.
  std::wstring ReporterRun() const {
    HANDLE ran = plx::testing::program_standin_ran_event(L"Ruvex.exe");
    plx::dolbrack::OnSetupCrash();
    EXPECT_EQ(WaitForSingleObject(ran, 120000), WAIT_OBJECT_0);
    CloseHandle(ran);
    const std::vector<std::wstring> runs = plx::testing::program_standin_runs(L"Ruvex.exe");
    return runs.size() == 1 ? runs[0] : L"<" + std::to_wstring(runs.size()) + L" runs>";
  }
};

TEST_F(SetupCrash, StartsTheBugReporterWithTheHostsVersion) {
  InstallHostImage(PLX_TEST_HOST_PROGRAM);  // version resource 1.0.0.0
  ConfigureSettings(true);
  EXPECT_EQ(ReporterRun(),
            L"\"C:\\Setup\\Ruvex.exe\" --product 5 --version 1.0.0.0 --send dumps|report --path "
            L"\"C:\\ProgramData\\Dorad Software\\Dorad\" --logpath \"C:\\ProgramData\\Dorad Software\\Dorad\\Logs\"" +
                SettingsPath());
  const auto sent = CallsWithText("Setup has crashed. The dump was sent.");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].level, plx::log::level::fatal);
}

// Without a version of its own the command line takes the installed program's (none is installed here: 0.0.0,
// and no pending update).
TEST_F(SetupCrash, TakesTheProgramVersionForAHostWithoutAVersionResource) {
  InstallHostImage(plx::testing::peer_program("program_standin"));
  ConfigureSettings(true);
  EXPECT_EQ(ReporterRun(),
            L"\"C:\\Setup\\Ruvex.exe\" --product 5 --send dumps|report --path "
            L"\"C:\\ProgramData\\Dorad Software\\Dorad\" --logpath \"C:\\ProgramData\\Dorad Software\\Dorad\\Logs\"" +
                SettingsPath() + L" --version 0.0.0.0");
}

TEST_F(SetupCrash, StartsNothingWhenCommunityIsDisabled) {
  InstallHostImage(PLX_TEST_HOST_PROGRAM);
  ConfigureSettings(false);
  plx::dolbrack::OnSetupCrash();
  EXPECT_TRUE(plx::testing::program_standin_runs(L"Ruvex.exe").empty());
  const auto skipped = CallsWithText("Bugreport was not called because community is disabled.");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].level, plx::log::level::notice);
  EXPECT_TRUE(CallsWithText("Setup has crashed. The dump was sent.").empty());
}

}  // namespace
