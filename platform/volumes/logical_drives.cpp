// The root paths of the machine's drives as one list.
#include <cwchar>
#include <string>

#include "platform/base/errors.h"
#include "platform/files/file_paths.h"

DWORD WINAPI GetLogicalDriveStringsW(DWORD length, LPWSTR buffer) {
  std::wstring list;
  const DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (drives & (1u << i)) {
      list += static_cast<wchar_t>(L'A' + i);
      list += L":\\";
      list += L'\0';
    }
  }
  // Drives C and E make 8 characters, so 9 are needed. A null or short buffer returns that 9; a
  // filled one returns 8, leaving out the final zero.
  const DWORD needed = static_cast<DWORD>(list.size() + 1);
  if (!buffer || length < needed) return needed;
  std::wmemcpy(buffer, list.data(), list.size());
  buffer[list.size()] = L'\0';
  return needed - 1;
}
