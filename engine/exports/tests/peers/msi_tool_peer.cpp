// Test peer: stands in for the Windows Installer clean-up tool. Appends one line to C:\msi-tool.log: its
// command line, then the rights that the DACLs of its folder and of its own file grant the account whose SID
// C:\standard-sid.txt holds (hexadecimal, "none" for an object without a readable DACL). Exits with 0.
#include <cstdio>
#include <string>

#include "platform/security/file_security.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace {

std::string Rights(const std::wstring& path, PSID sid) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return "none";
  }
  TRUSTEE_W trustee{nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID, TRUSTEE_IS_USER, static_cast<LPWSTR>(sid)};
  ACCESS_MASK rights = 0;
  const DWORD result = GetEffectiveRightsFromAclW(dacl, &trustee, &rights);
  LocalFree(descriptor);
  if (result != ERROR_SUCCESS) return "none";
  char text[16] = {};
  std::snprintf(text, sizeof text, "%08x", rights);
  return text;
}

}  // namespace

int wmain(int, wchar_t**) {
  const HANDLE file = CreateFileW(L"C:\\standard-sid.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
  char buffer[256] = {};
  DWORD read = 0;
  if (file != INVALID_HANDLE_VALUE) {
    ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
    CloseHandle(file);
  }
  PSID sid = nullptr;
  ConvertStringSidToSidW(plx::platform::from_utf8(std::string(buffer, read)).c_str(), &sid);
  wchar_t image[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, image, MAX_PATH);
  std::wstring folder = image;
  folder.erase(folder.rfind(L'\\'));
  const std::string line = plx::platform::to_utf8(GetCommandLineW()) + "\t" + Rights(folder, sid) + "\t" +
                           Rights(image, sid) + "\n";
  LocalFree(sid);
  const HANDLE log = CreateFileW(L"C:\\msi-tool.log", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(log);
  return 0;
}
