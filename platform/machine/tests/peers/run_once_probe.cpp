// Peer program: run_once_probe <value name> — exit code 1 when HKLM's RunOnce still holds the value while this
// command runs, 0 when it is gone.
#include "platform/base/errors.h"
#include "platform/registry/registry.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS) {
    return 0;
  }
  const bool present = RegQueryValueExW(key, argv[1], nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return present ? 1 : 0;
}
