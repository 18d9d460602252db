// bcdedit.exe of the simulated machine: the boot configuration editor over the machine's store, for
// administrators only (see platform/boot/boot_configuration.h for the commands). Exit 0, or 1 with the error text on
// standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/boot/boot_configuration.h"
#include "platform/security/security.h"
#include "platform/windows.h"

int wmain(int argc, wchar_t** argv) {
  if (!IsUserAnAdmin()) {
    std::fputs("The boot configuration data store could not be opened.\r\nAccess is denied.\r\n", stdout);
    return 1;
  }
  std::vector<std::wstring> arguments(argv + 1, argv + argc);
  plx::platform::boot_store_lock lock;
  plx::platform::boot_store store;
  if (!plx::platform::load_boot_store(store)) {
    std::fputs("The boot configuration data store could not be opened.\r\nThe data is invalid.\r\n", stdout);
    return 1;
  }
  const plx::platform::boot_store before = store;
  const auto result = plx::platform::edit_boot_store(store, arguments, plx::platform::new_boot_identifier);
  if (!(store == before) && !plx::platform::save_boot_store(store)) {
    std::fputs("The boot configuration data store could not be written.\r\n", stdout);
    return 1;
  }
  std::fputs(result.output.c_str(), stdout);
  return static_cast<int>(result.exit_code);
}
