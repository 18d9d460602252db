// Peer program: reg_set_value <HKCU subkey> <value name> <text> — writes one REG_SZ value and exits.
#include <string>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const std::wstring text = argv[3];
  return RegSetKeyValueW(HKEY_CURRENT_USER, argv[1], argv[2], REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS
             ? 0
             : 1;
}
