// The boot-time revert driver's stand-in on a test machine: rvrtboot.exe in System32, its BootExecute entry
// "rvrtboot plx" and the plxRvrt service as a boot-start kernel driver.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/windows.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

namespace plx::repository::testing {

inline void InstallRevertDriver(const plx::testing::temp_machine& machine) {
  std::filesystem::create_symlink(std::filesystem::path(PLX_TEST_BINARY_DIR) / "bin" / "rvrtboot",
                                  machine.host_c("Windows/System32/rvrtboot.exe"));
  const wchar_t boot_execute[] = L"rvrtboot plx\0";
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                           L"BootExecute", REG_MULTI_SZ, boot_execute, sizeof boot_execute));
  const DWORD boot = 0, kernel = 1;
  const wchar_t* service = L"SYSTEM\\CurrentControlSet\\services\\plxRvrt";
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, service, L"Type", &kernel, 4, REG_DWORD));
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, service, L"Start", &boot, 4, REG_DWORD));
}

}  // namespace plx::repository::testing
