// An installed product as the installers leave it, for the detection tests: the product key names the
// program folder C:\P, the data folder C:\D and (optionally) the version text and setup build; the program
// and setup folders exist; helpers write setup.ini, part files and INI files.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/files/directories/directories.h"
#include "packages/setup_state/setup_ini/setup_ini.h"
#include "packages/tests/test_files.h"
#include "platform/windows.h"
#include "script/tests/local_settings.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik::testing {

inline constexpr const wchar_t* kProgram = L"C:\\P";
inline constexpr const wchar_t* kSetup = L"C:\\P\\setup";
inline constexpr const wchar_t* kData = L"C:\\D";
inline constexpr const wchar_t* kSetupIni = L"C:\\P\\setup\\setup.ini";

// The settings detection reads, without the monitoring that a run stops before detection.
inline void UseDetectionSettings() {
  ASSERT_TRUE(files::create_directories(L"C:\\Settings\\Data"));
  ASSERT_TRUE(files::create_directories(L"C:\\Settings\\Defs"));
  static settings::Config* config = new settings::Config;  // outlives the process's settings module
  repository::testing::UseLocalSettings(*config, L"C:\\Settings\\Data", L"C:\\Settings\\Defs");
}

inline void RegisterProduct(const wchar_t* version = nullptr, std::optional<DWORD> setup_build = std::nullopt) {
  const std::wstring& key = ProductRegistrySubkey();
  ASSERT_TRUE(registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"ProgramFolder", kProgram, REG_SZ));
  ASSERT_TRUE(registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"DataFolder", kData, REG_SZ));
  if (version) {
    ASSERT_TRUE(registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"Version", version, REG_SZ));
  }
  if (setup_build) {
    ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), L"SetupVersion", &*setup_build, 4, REG_DWORD));
  }
  ASSERT_TRUE(files::create_directories(kSetup));
}

// A state detection takes as it is: edition 12, product id, ten program groups, named parts with versions.
inline SetupIni CompleteState(int program_groups = 10) {
  SetupIni ini;
  ini.SetSetupFolder(kSetup, false);
  ini.edition = 12;
  ini.product_id = L"qis";
  for (int i = 0; i < program_groups; ++i) ini.parts[L"program"].groups[L"g" + std::to_wstring(i)] = 1;
  ini.parts[L"program"].current = {L"prg_qis", 0x19030001, 0, {}};
  ini.parts[L"setup"].current = {L"setup_qis", 0x19030002, 0, {}};
  ini.parts[L"vps"].current = {L"vps_windows", 0x00AB0000, 0, {}};
  return ini;
}

inline void WriteState(SetupIni ini) {
  ini.SetSetupFolder(kSetup, ini.legacy_format);
  ASSERT_TRUE(ini.Save());
}

inline SetupIni ReadState() {
  SetupIni ini;
  ini.SetSetupFolder(kSetup, false);
  EXPECT_TRUE(ini.Read());
  return ini;
}

inline void WriteText(const std::wstring& path, const std::string& text) {
  files::create_directories(path.substr(0, path.find_last_of(L'\\')));
  test::WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace plx::mervik::testing
