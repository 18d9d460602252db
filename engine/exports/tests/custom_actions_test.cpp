// The custom actions, each called by its export name from a program of its own that loads the engine
// library the way the run-DLL tool does, against the state a test prepares on the machine.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>

#include "base/ini/ini_file.h"
#include "engine/exports/maker_registrations.h"
#include "engine/exports/tests/custom_action_fixture.h"
#include "platform/services/installer.h"
#include "framework/strings/hex.h"
#include "platform/windows.h"
#include "system/hardware/midex.h"
#include "system/registry/registry_functions.h"
#include "tests/support/program_standin.h"

namespace {

constexpr const wchar_t* kPolicyKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

class CustomActions : public plx::testing::custom_action_test {};

TEST_F(CustomActions, EveryExportIsReachedByItsDecoratedNameOnly) {
  for (const char* name : {"_AcsStopSoftwareUpdater@16", "_AcsUninstallAbsolute@16", "_AcsCleanupZud@16", "_AcsMergeDoradIni@16", "_AcsFixSasValue@16", "_AcsSaveHardwareId@16",
                           "_AcsRunKivUiPlugin32@16", "_AcsClearMsiFromQozAndFmw@16", "_AcsStartShields@16",
                           "_AcsCleanXal2013EsePlugins@16", "_AcsRemoveWfpFilters@16"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Call(name), 0);
  }
  EXPECT_EQ(Call("AcsFixSasValue"), 4);
  EXPECT_EQ(Call("_AcsNoSuchAction@16"), 4);
}

TEST_F(CustomActions, TheSasPolicyGetsBitZeroAndAnUnreadableValueIsLeftAlone) {
  const struct {
    const char* name;
    std::optional<DWORD> before;
    DWORD after;
  } cases[] = {{"missing", std::nullopt, 1}, {"two", 2, 3}, {"one", 1, 1}, {"three", 3, 3}, {"high", 0x80, 0x81}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plx::registry::delete_value(HKEY_LOCAL_MACHINE, kPolicyKey, L"SoftwareSASGeneration");
    if (c.before) {
      ASSERT_TRUE(plx::registry::set_raw(HKEY_LOCAL_MACHINE, kPolicyKey, L"SoftwareSASGeneration", &*c.before, 4,
                                         REG_DWORD));
    }
    ASSERT_EQ(Call("_AcsFixSasValue@16"), 0);
    DWORD value = 0;
    ASSERT_TRUE(plx::registry::get_dword(HKEY_LOCAL_MACHINE, kPolicyKey, L"SoftwareSASGeneration", value));
    EXPECT_EQ(value, c.after);
  }
  // A value that cannot be read as a number is no missing value: nothing is written.
  ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, kPolicyKey, L"SoftwareSASGeneration", L"2", REG_SZ));
  ASSERT_EQ(Call("_AcsFixSasValue@16"), 0);
  std::wstring text;
  ASSERT_TRUE(plx::registry::get_string(HKEY_LOCAL_MACHINE, kPolicyKey, L"SoftwareSASGeneration", text));
  EXPECT_EQ(text, L"2");
}

TEST_F(CustomActions, TheFingerprintGoesIntoTheSetupFoldersStatistics) {
  ASSERT_EQ(Call("_AcsSaveHardwareId@16"), 0);
  EXPECT_FALSE(Exists("S/Stats.ini")) << "no installed product, no file";
  InstallProduct();
  std::filesystem::create_directories(machine().host_c("S"));
  ASSERT_EQ(Call("_AcsSaveHardwareId@16"), 0);
  std::array<std::uint8_t, 16> mid{};
  std::array<std::uint8_t, 32> midex{};
  ASSERT_EQ(plx::utils::ComputeMidex(1, mid.data(), midex.data(), nullptr), 0u);
  plx::ini::ini_file stats;
  ASSERT_TRUE(stats.load(L"C:\\S\\Stats.ini"));
  const plx::ini::ini_section& common = stats.find_section(L"Common");
  EXPECT_EQ(common.get_string(L"Mid", L""), plx::strings::BytesToHexW(mid.data(), mid.size(), false, L""));
  EXPECT_EQ(common.get_string(L"Mid", L"").size(), 32u);
  EXPECT_EQ(common.get_string(L"Midex", L""), plx::strings::BytesToHexW(midex.data(), midex.size(), false, L""));
  EXPECT_EQ(common.get_string(L"Midex", L"").size(), 64u);
}

// The sister product's Exchange agents: the first tool that exists, three unregistrations, and nothing for
// another product type.
TEST_F(CustomActions, TheSisterProductsExchangeAgentsAreUnregisteredOnlyForItsEseEdition) {
  const wchar_t* key = L"SOFTWARE\\Xal\\Xal2013";
  ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key, L"XalDir", L"C:\\Xal", REG_SZ, KEY_WOW64_32KEY));
  plx::testing::install_program_standin(L"C:\\Xal\\Exchange\\xalplgx.exe");
  for (const wchar_t* type : {L"SBESEX", L"sbese", L""}) {
    ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key, L"ProdType", type, REG_SZ, KEY_WOW64_32KEY));
    ASSERT_EQ(Call("_AcsCleanXal2013EsePlugins@16"), 0);
  }
  EXPECT_TRUE(plx::testing::program_standin_runs(L"xalplgx.exe").empty());
  ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key, L"ProdType", L"SBESE", REG_SZ, KEY_WOW64_32KEY));
  plx::testing::plan_program_standin(L"xalplgx.exe", {plx::testing::standin::exit_with(0),
                                                      plx::testing::standin::exit_with(7)});
  ASSERT_EQ(Call("_AcsCleanXal2013EsePlugins@16"), 0);
  const std::wstring tool = L"\"C:\\Xal\\Exchange\\xalplgx.exe\"";
  EXPECT_EQ(plx::testing::program_standin_runs(L"xalplgx.exe"),
            (std::vector<std::wstring>{tool + L" -unregister:SMTP_TA_ASPM -norestart",
                                       tool + L" -unregister:SMTP_TA_AV -norestart", tool + L" -unregister:ROUTING_TA_AV"}))
      << "a failing command does not stop the others";
}

// The sandbox folder that the driver names (its leading backslash dropped), else the default name, scheduled for
// deletion at restart on the fixed drives.
std::vector<std::wstring> PendingDeletions() {
  std::vector<std::wstring> pending;
  plx::registry::get_multi_string(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                  L"PendingFileRenameOperations", pending);
  return pending;
}

bool Scheduled(const std::wstring& path) {
  const auto pending = PendingDeletions();
  return std::find(pending.begin(), pending.end(), L"\\??\\" + path) != pending.end();
}

class SandboxCleanup : public plx::testing::custom_action_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    // The driver answers its folder query with "\Box One" (UTF-16, terminated) and accepts the clean-up.
    std::string hex;
    for (const std::uint8_t b : plx::platform::to_utf16le(std::wstring(L"\\Box One") + L'\0')) {
      char two[3] = {};
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    p.document["devices"]["plxZud"]["0x82AC8020"] = hex;
    p.document["devices"]["plxZud"]["0x82AC8024"] = "";
    return p;
  }
};

TEST_F(SandboxCleanup, TheDriversFolderIsScheduledOnEveryFixedDrive) {
  std::filesystem::create_directories(machine().host_c("Box One/inner"));
  ASSERT_EQ(Call("_AcsCleanupZud@16"), 0);
  EXPECT_TRUE(Scheduled(L"C:\\Box One"));
  EXPECT_TRUE(Scheduled(L"C:\\Box One\\inner")) << "with its contents";
  EXPECT_FALSE(Scheduled(L"C:\\dorad! sandbox"));
}

TEST_F(CustomActions, WithoutTheSandboxDriverTheDefaultFolderIsScheduled) {
  std::filesystem::create_directories(machine().host_c("dorad! sandbox"));
  ASSERT_EQ(Call("_AcsCleanupZud@16"), 0);
  EXPECT_TRUE(Scheduled(L"C:\\dorad! sandbox"));
}

// The Installer clean-up: the tool (a stand-in carried as the library's resource) runs once per product related
// to either upgrade code, from a new folder that a standard user cannot write, and is gone afterwards.
class ClearMsi : public plx::testing::custom_action_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    Json::Value guest;
    guest["name"] = "guest";
    guest["sid"] = std::string(kStandardSid);
    guest["is_admin"] = false;
    p.document["accounts"].append(guest);
    return p;
  }
  void SetUp() override {
    custom_action_test::SetUp();
    std::filesystem::create_symlink(PLX_CLEAR_MSI_MODULE, machine().host_c("Program Files/Dorad/ClearMsi.dll"));
    WriteFile("standard-sid.txt", kStandardSid);
  }
  static void Register(const std::wstring& upgrade_code, const std::wstring& product) {
    const std::wstring key =
        L"SOFTWARE\\Classes\\Installer\\UpgradeCodes\\" + *plx::platform::pack_installer_guid(upgrade_code);
    ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(),
                                            plx::platform::pack_installer_guid(product)->c_str(), L"", REG_SZ,
                                            KEY_WOW64_64KEY));
  }
  std::vector<std::string> Runs() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile("msi-tool.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::filesystem::path> EngineFolder() {
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(machine().host_c("Program Files/Dorad"))) {
      entries.push_back(e.path().filename());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  static constexpr const char* kStandardSid = "S-1-5-21-1004336348-1177238915-682003330-1001";
  const std::wstring kLibrary = L"C:\\Program Files\\Dorad\\ClearMsi.dll";
};

TEST_F(ClearMsi, TheToolRunsPerRelatedProductFromAFolderOnlyAdministratorsCanWrite) {
  const std::wstring first = plx::mervik::exports::kBusinessUpgradeCodes[0];
  const std::wstring second = plx::mervik::exports::kBusinessUpgradeCodes[1];
  Register(first, L"{10000000-0000-0000-0000-000000000001}");
  Register(second, L"{20000000-0000-0000-0000-000000000002}");
  Register(first, L"{10000000-0000-0000-0000-000000000003}");
  Register(L"{30000000-0000-0000-0000-000000000000}", L"{30000000-0000-0000-0000-000000000004}");
  const auto before = EngineFolder();
  ASSERT_EQ(Call("_AcsClearMsiFromQozAndFmw@16", kLibrary), 0);

  const std::vector<std::string> runs = Runs();
  ASSERT_EQ(runs.size(), 3u);
  std::vector<std::string> products;
  std::string folder;
  for (const std::string& run : runs) {
    SCOPED_TRACE(run);
    // "<quoted tool> TW! <product>\t<folder rights>\t<tool rights>"
    const std::regex shape(R"re(^"(C:\\Program Files\\Dorad\\plxmz[0-9a-f]{8})\\MsiZap\.exe" TW! (\{[-0-9A-F]{36}\})\t([0-9a-f]{8})\t([0-9a-f]{8})$)re");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(run, parts, shape));
    if (folder.empty()) folder = parts[1];
    EXPECT_EQ(parts[1], folder) << "one folder for all runs";
    products.push_back(parts[2]);
    const ACCESS_MASK writing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
    for (const std::string& rights : {parts[3].str(), parts[4].str()}) {
      const ACCESS_MASK granted = static_cast<ACCESS_MASK>(std::stoul(rights, nullptr, 16));
      EXPECT_EQ(granted & writing, 0u) << "a standard user cannot write there";
      EXPECT_NE(granted & FILE_READ_DATA, 0u) << "but may read";
    }
  }
  // The first upgrade code's products come first, in the Installer's order.
  ASSERT_EQ(products.size(), 3u);
  EXPECT_EQ(products[2], "{20000000-0000-0000-0000-000000000002}");
  std::sort(products.begin(), products.begin() + 2);
  EXPECT_EQ(products[0], "{10000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(products[1], "{10000000-0000-0000-0000-000000000003}");
  EXPECT_EQ(EngineFolder(), before) << "tool and folder are removed";
}

TEST_F(ClearMsi, WithoutRelatedProductsNothingRunsAndNothingStays) {
  const auto before = EngineFolder();
  ASSERT_EQ(Call("_AcsClearMsiFromQozAndFmw@16", kLibrary), 0);
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(EngineFolder(), before);
}

// The engine library itself carries no tool in this build: the action writes nothing it cannot run, and the
// folder it made is gone again.
TEST_F(ClearMsi, AToolThatCannotBeWrittenRunsNothingAndLeavesNoFolder) {
  Register(plx::mervik::exports::kBusinessUpgradeCodes[0], L"{10000000-0000-0000-0000-000000000001}");
  const auto before = EngineFolder();
  ASSERT_EQ(Call("_AcsClearMsiFromQozAndFmw@16"), 0);
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(EngineFolder(), before);
}

}  // namespace
