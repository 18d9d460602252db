// Peer program: reg_contender <tag> <count> — once the machine's event "RegistryContention" is set, writes
// <count> times into HKCU\Software\Contention: a new subkey <tag>\k<i> (created after a look that found none),
// the value "<tag>-<i>" on the shared key, and reads that value back. Ends 0 when every call succeeded, else
// 1 with the failing call on stderr.
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/windows.h"

namespace {

bool failed(const char* what, LSTATUS st, DWORD i) {
  if (st == ERROR_SUCCESS) return false;
  std::fprintf(stderr, "reg_contender: %s %lu failed with %ld\n", what, static_cast<unsigned long>(i),
               static_cast<long>(st));
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring tag = argv[1];
  const DWORD count = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, L"RegistryContention");
  if (!go || WaitForSingleObject(go, 120000) != WAIT_OBJECT_0) return 3;
  CloseHandle(go);
  HKEY shared = nullptr;
  if (failed("open", RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Contention", 0, KEY_ALL_ACCESS, &shared), 0)) {
    return 1;
  }
  for (DWORD i = 0; i < count; ++i) {
    const std::wstring name = tag + L"-" + std::to_wstring(i);
    HKEY child = nullptr;
    DWORD disposition = 0;
    const std::wstring subkey = tag + L"\\k" + std::to_wstring(i);
    if (failed("create", RegCreateKeyExW(shared, subkey.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &child,
                                         &disposition), i)) {
      return 1;
    }
    RegCloseKey(child);
    if (disposition != REG_CREATED_NEW_KEY) {
      failed("new key", ERROR_ALREADY_EXISTS, i);
      return 1;
    }
    if (failed("set", RegSetValueExW(shared, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i),
                                     sizeof i), i)) {
      return 1;
    }
    DWORD back = 0, size = sizeof back;
    if (failed("query", RegQueryValueExW(shared, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back),
                                         &size), i)) {
      return 1;
    }
    if (back != i) {
      failed("read back", ERROR_INVALID_DATA, i);
      return 1;
    }
  }
  RegCloseKey(shared);
  return 0;
}
