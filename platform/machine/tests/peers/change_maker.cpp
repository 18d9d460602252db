// Test peer: makes five known changes to the machine, in this order, and exits with 0 (or the step that
// failed):
//   1 CreateDirectoryW C:\Changes
//   2 RegCreateKeyExW  HKLM\SOFTWARE\Changes
//   3 RegSetValueExW   HKLM\SOFTWARE\Changes "three"
//   4 CreateFileW      C:\Changes\four.txt (a new, empty file)
//   5 MoveFileExW      C:\Changes\four.txt -> C:\Changes\five.txt
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

int wmain(int, wchar_t**) {
  if (!CreateDirectoryW(L"C:\\Changes", nullptr)) return 1;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Changes", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return 2;
  }
  const DWORD three = 3;
  if (RegSetValueExW(key, L"three", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), sizeof three) !=
      ERROR_SUCCESS) {
    return 3;
  }
  RegCloseKey(key);
  const HANDLE file = CreateFileW(L"C:\\Changes\\four.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  CloseHandle(file);
  if (!MoveFileExW(L"C:\\Changes\\four.txt", L"C:\\Changes\\five.txt", 0)) return 5;
  return 0;
}
