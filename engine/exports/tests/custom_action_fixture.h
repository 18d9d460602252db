// The fixture of the custom-action tests: the engine library linked into a fresh machine, and a program of
// its own that loads it the way the run-DLL tool does and calls one export by name.
//
// Thread safety: the test's thread, while the machine is attached.
#pragma once

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

constexpr const wchar_t* kEngine = L"C:\\Program Files\\Dorad\\Mervik.dll";

class custom_action_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    const std::filesystem::path target = machine().host_c("Program Files/Dorad/Mervik.dll");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_symlink(PLX_MERVIK_DLL, target);
  }
  // The caller program's exit code: 0 when the export was found and returned.
  int Call(const std::string& export_name, const std::wstring& library = kEngine) {
    const pid_t pid = plx::testing::start_host_peer(
        "acs_caller", {plx::platform::to_utf8(library) + "," + export_name});
    const int status = plx::testing::wait_host_peer(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void WriteFile(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = machine().host_c(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string ReadFile(const std::string& relative) {
    std::ifstream in(machine().host_c(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& relative) { return std::filesystem::exists(machine().host_c(relative)); }
  static void SetString(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), name, value, REG_SZ, KEY_WOW64_64KEY));
  }
  // The product as installed: program C:\P, data C:\D, setup C:\S of setup version 0x2a.
  static void InstallProduct() {
    const std::wstring& key = ProductRegistrySubkey();
    SetString(key, L"ProgramFolder", L"C:\\P");
    SetString(key, L"DataFolder", L"C:\\D");
    SetString(key, L"SetupFolder", L"C:\\S");
    const DWORD version = 0x2a;
    ASSERT_TRUE(plx::registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), L"SetupVersion", &version, 4, REG_DWORD,
                                       KEY_WOW64_64KEY));
  }
};

}  // namespace plx::testing
