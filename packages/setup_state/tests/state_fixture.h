// A fresh machine with the product registered: the product key names its program, data and setup folders,
// and the setup folder exists. Helpers write and read setup.ini as host files.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "packages/setup_state/state.h"
#include "platform/registry/registry.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik::testing {

inline constexpr const wchar_t* kProgramFolder = L"C:\\Program Files\\Dorad Software\\Dorad";
inline constexpr const wchar_t* kSetupFolder = L"C:\\Program Files\\Dorad Software\\Dorad\\setup";
inline constexpr const wchar_t* kSetupIni = L"C:\\Program Files\\Dorad Software\\Dorad\\setup\\setup.ini";

class state_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::mervik::detail::ResetStateCache();
    const std::wstring& key = ProductRegistrySubkey();
    ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"ProgramFolder", kProgramFolder, REG_SZ));
    ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"DataFolder",
                                            L"C:\\ProgramData\\Dorad Software\\Dorad", REG_SZ));
    std::filesystem::create_directories(setup_host());
  }
  void TearDown() override {
    plx::mervik::detail::ResetStateCache();
    machine_test::TearDown();
  }

  std::filesystem::path setup_host() const { return machine().host_c("Program Files/Dorad Software/Dorad/setup"); }
  std::filesystem::path ini_host() const { return setup_host() / "setup.ini"; }

  void write_host(const std::filesystem::path& path, const std::string& text) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string read_host(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// A complete state: what a usable setup.ini must hold.
inline SetupIni complete_state(std::int32_t edition = 1, std::int32_t program_version = 0x0A0308A6) {
  SetupIni state;
  state.SetSetupFolder(kSetupFolder, false);
  state.edition = edition;
  state.product_id = L"qis";
  state.parts[L"program"].current = {L"part-program.vpx", program_version, 1700000000, {0x01, 0xAB}};
  state.SetGroupState(L"program", L"qis_core", 1);
  return state;
}

}  // namespace plx::mervik::testing
