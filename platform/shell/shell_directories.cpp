/*
 * Creates a folder after its missing parents by calling itself on the path cut at its last
 * separator, up to the drive root.
 */
#include "platform/shell/shell_directories.h"

#include <string>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"

int WINAPI SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES* security) {
  std::wstring full = path ? path : L"";
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  if (full.size() < 3 || full[1] != L':') return ERROR_BAD_PATHNAME;
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return static_cast<int>((attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  }
  const auto slash = full.find_last_of(L"\\/");
  // Index 2 is the separator of the drive root: C:\a\b recurses into C:\a, whose last separator is
  // at 2, which ends the recursion.
  if (slash != std::wstring::npos && slash > 2) {
    const int parent = SHCreateDirectoryExW(nullptr, full.substr(0, slash).c_str(), nullptr);
    if (parent != ERROR_SUCCESS && parent != ERROR_ALREADY_EXISTS) return parent;
  }
  if (!CreateDirectoryW(full.c_str(), const_cast<SECURITY_ATTRIBUTES*>(security))) {
    const DWORD error = GetLastError();
    // Something else made the folder after the attribute check, so it counts as created.
    return error == ERROR_ALREADY_EXISTS ? static_cast<int>(ERROR_SUCCESS) : static_cast<int>(error);
  }
  return ERROR_SUCCESS;
}
