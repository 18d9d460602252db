// The one-time move of the settings INI file into the registry, killed right before any one change from the
// first registry write below "properties" to the last change of the INI file: a settings module of the
// product's service (a peer process of LocalSystem with the product's plug-in) started with DORAD_CRASH_AT=K,
// then one without it. No value is ever only in a file that is gone, the next start finishes the move, and
// the obsolete file is never cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/base/wide.h"
#include "platform/windows.h"
#include "framework/settings/src/property/tests/settings_peer_fixture.h"
#include "settings/product/tests/product_fixture.h"
#include "settings/store_paths/settings_ini_name.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::settings::testing;
using Values = std::map<std::wstring, std::wstring>;

// The settings INI file of the peer's product (settings.ini; rider5.ini is the main brand's), known once the
// test's machine is attached.
std::wstring ini_path() { return L"C:\\Data\\" + GetSettingsIniName(); }
std::wstring obsolete_path() { return ini_path() + L".obsolete"; }
constexpr char k_original[] = "[Common]\r\nMotto=kept\r\na%2Eb=dotted\r\n[Shield.Rules]\r\nLevel=3\r\n";
constexpr char k_again[] = "[Common]\r\nMotto=again\r\n[Fresh]\r\nk=v\r\n";

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What the INI file held, where the registry keeps it.
bool original_in_registry() {
  const Values common = values_of(L"settings\\Common");
  const Values rules = values_of(L"settings\\Shield\\Rules");
  return common.count(L"Motto") && common.at(L"Motto") == L"kept" && common.count(L"a.b") &&
         common.at(L"a.b") == L"dotted" && rules.count(L"Level") && rules.at(L"Level") == L"3";
}

class MigrationKill : public product_settings_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["run_as"] = "system";
    return p;
  }
  void SetUp() override {
    product_settings_test::SetUp();
    create_product_key();
  }

  // One start of the product's service's settings module over C:\Data, `environment` ("NAME", "value") set
  // for it alone, that reads Motto of the settings store into `motto` ("(none)" without an answer); its exit
  // code once it ended.
  DWORD start_service(const std::vector<std::pair<std::wstring, std::wstring>>& environment = {},
                      std::string* motto = nullptr) {
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(name.c_str(), value.c_str());
    const plx::testing::piped_program peer =
        settings_peer::start(machine(), L"--product-plugin 5 C:\\Data test.migration." + std::to_wstring(++runs_) + L" all");
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(name.c_str(), nullptr);
    const std::string commands = "read\tstring\tpxcfg://settings/Common/Motto\nexit\n";
    DWORD written = 0;
    WriteFile(peer.input, commands.data(), static_cast<DWORD>(commands.size()), &written, nullptr);
    CloseHandle(peer.input);
    if (motto) *motto = "(none)";
    for (auto line = plx::testing::read_tab_fields(peer.output); !line.empty();
         line = plx::testing::read_tab_fields(peer.output)) {
      if (motto && line.size() == 3 && line[0] == "read" && line[1] == "0") *motto = line[2];
    }
    CloseHandle(peer.output);
    DWORD code = 0xFFFFFFFF;
    if (peer.process.hProcess) {
      WaitForSingleObject(peer.process.hProcess, INFINITE);
      GetExitCodeProcess(peer.process.hProcess, &code);
      CloseHandle(peer.process.hProcess);
    }
    return code;
  }

  // The state before a start: nothing below "properties", then, with `earlier`, that file moved by a start
  // of its own, and the settings INI file `ini`.
  void prepare(const std::string& ini, const std::string& earlier) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, properties_key().c_str());
    // Each start makes its definitions folder, so that every start makes the same changes.
    RemoveDirectoryW(L"C:\\Data\\Defs");
    DeleteFileW(ini_path().c_str());
    DeleteFileW(obsolete_path().c_str());
    if (!earlier.empty()) {
      write_file(ini_path(), earlier);
      ASSERT_EQ(start_service(), 0u);
      ASSERT_EQ(read_file(obsolete_path()), earlier);
    }
    write_file(ini_path(), ini);
  }

  // The changes of an unbroken start from `prepare`d files, from the first registry write below
  // "properties" to the last change that names the settings INI file (1-based, inclusive).
  std::pair<std::size_t, std::size_t> sweep_range(const std::string& ini, const std::string& obsolete,
                                                  std::vector<std::string>& changes) {
    prepare(ini, obsolete);
    const std::string log = (std::filesystem::temp_directory_path() /
                             ("plx-migration-changes-" + std::to_string(::getpid()) + ".log")).string();
    std::filesystem::remove(log);
    EXPECT_EQ(start_service({{L"DORAD_CHANGE_LOG", plx::platform::from_utf8(log)}}), 0u);
    {
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) changes.push_back(line);
    }
    std::filesystem::remove(log);
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const std::string line = lower(changes[i]);
      if (!first && line.rfind("reg", 0) == 0 && line.find("\\properties") != std::string::npos) first = i + 1;
      if (line.find(lower(plx::platform::to_utf8(GetSettingsIniName()))) != std::string::npos) last = i + 1;
    }
    return {first, last};
  }

  int runs_ = 0;
};

// Each sweep in shards that run as tests of their own: a shard takes every second kill point.
class MigrationSweep : public MigrationKill, public ::testing::WithParamInterface<int> {
 protected:
  static constexpr int k_shards = 2;
};

TEST_P(MigrationSweep, AMoveKilledAtAnyPointIsFinishedByTheNextStart) {
  std::vector<std::string> changes;
  const auto [first, last] = sweep_range(k_original, "", changes);
  ASSERT_GT(first, 0u);
  ASSERT_GT(last, first);
  ASSERT_TRUE(original_in_registry());
  ASSERT_EQ(read_file(obsolete_path()), k_original);
  for (std::size_t k = first + GetParam(); k <= last; k += k_shards) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + ": " + changes[k - 1]);
    prepare(k_original, "");
    EXPECT_NE(start_service({{L"DORAD_CRASH_AT", std::to_wstring(k)}}), 0u);
    // Every value is in the INI file, whole, or in the registry.
    if (!file_exists(ini_path())) {
      EXPECT_TRUE(original_in_registry());
    } else {
      EXPECT_EQ(read_file(ini_path()), k_original);
    }
    EXPECT_TRUE(!file_exists(obsolete_path()) || read_file(obsolete_path()) == k_original);
    std::string motto;
    EXPECT_EQ(start_service({}, &motto), 0u);
    EXPECT_EQ(motto, "kept");
    EXPECT_TRUE(original_in_registry());
    EXPECT_EQ(read_file(obsolete_path()), k_original);
    EXPECT_FALSE(file_exists(ini_path()));
    DWORD use_registry = 0, size = sizeof(use_registry);
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, properties_key().c_str(), L"UseRegistry", RRF_RT_REG_DWORD, nullptr,
                           &use_registry, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(use_registry, 1u);
  }
}

TEST_P(MigrationSweep, ARepeatedMergeKilledAtAnyPointLeavesTheObsoleteFileWhole) {
  std::vector<std::string> changes;
  const auto [first, last] = sweep_range(k_again, k_original, changes);
  ASSERT_GT(first, 0u);
  ASSERT_GT(last, first);
  const std::string merged = read_file(obsolete_path());
  ASSERT_NE(merged, k_original);
  ASSERT_FALSE(file_exists(ini_path()));
  for (std::size_t k = first + GetParam(); k <= last; k += k_shards) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + ": " + changes[k - 1]);
    prepare(k_again, k_original);
    EXPECT_NE(start_service({{L"DORAD_CRASH_AT", std::to_wstring(k)}}), 0u);
    const std::string obsolete = read_file(obsolete_path());
    EXPECT_TRUE(obsolete == k_original || obsolete == merged) << obsolete;
    if (!file_exists(ini_path())) {
      EXPECT_EQ(values_of(L"settings\\Fresh"), (Values{{L"k", L"v"}}));
    }
    std::string motto;
    EXPECT_EQ(start_service({}, &motto), 0u);
    EXPECT_EQ(motto, "again");
    EXPECT_FALSE(file_exists(ini_path()));
    EXPECT_EQ(read_file(obsolete_path()), merged);
    EXPECT_EQ(values_of(L"settings\\Common").at(L"Motto"), L"again");
    EXPECT_EQ(values_of(L"settings\\Fresh"), (Values{{L"k", L"v"}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, MigrationSweep, ::testing::Range(0, 2));

}  // namespace
