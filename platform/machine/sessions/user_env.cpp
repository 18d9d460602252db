#include "platform/machine/sessions/user_env.h"

#include <cwchar>
#include <string>

#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"

BOOL WINAPI GetProfilesDirectoryW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  wchar_t drive[8] = {};
  const DWORD n = GetEnvironmentVariableW(L"SystemDrive", drive, 8);
  const std::wstring folder = std::wstring(n > 0 && n < 8 ? drive : L"C:") + L"\\Users";
  const DWORD needed = static_cast<DWORD>(folder.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::wmemcpy(buffer, folder.c_str(), needed);
  *size = needed;
  return TRUE;
}
