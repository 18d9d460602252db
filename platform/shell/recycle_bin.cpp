/*
 * Empties the $Recycle.Bin folder of one drive or of each drive present and then logs the call.
 * SHEmptyRecycleBinW turns its root into a list of drive letters, EmptyFolder clears each bin and
 * hands back its first error, and the first of those becomes the result. A failed deletion doesn't
 * stop the rest, and the call is logged either way.
 */
#include "platform/shell/recycle_bin.h"

#include <cwctype>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/files/file_find.h"
#include "platform/files/file_operations.h"
#include "platform/files/file_paths.h"
#include "platform/files/files.h"
#include "platform/shell/detail/shell_log.h"

namespace {

constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057);  // E_INVALIDARG

bool IsDot(const wchar_t* name) { return name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2])); }

// Deletes everything below `folder` without following links (a junction inside goes, its target stays). The
// walk keeps its own list of folders, so the depth of the tree bounds no stack. Returns the first error.
DWORD EmptyFolder(const std::wstring& folder) {
  DWORD first_error = ERROR_SUCCESS;
  // Must run right after the failing call, before another call can replace the thread's last
  // error.
  const auto failed = [&first_error] {
    if (first_error == ERROR_SUCCESS) first_error = GetLastError();
  };
  std::vector<std::wstring> folders{folder};  // in the order found; removed in reverse, innermost first
  // By index, since push_back inside the loop may move the vector's elements.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    WIN32_FIND_DATAW found{};
    const std::wstring base = folders[i] + L"\\";
    const HANDLE find = FindFirstFileW((base + L"*").c_str(), &found);
    // A drive without a bin ends here and counts as no error.
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if (IsDot(found.cFileName)) continue;
      const std::wstring path = base + found.cFileName;
      // DeleteFileW refuses a read-only file, so the attribute goes first.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!DeleteFileW(path.c_str())) failed();
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Removes the link itself; listing it would walk into its target.
        if (!RemoveDirectoryW(path.c_str())) failed();
      } else {
        folders.push_back(path);
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  // With bin, bin\a and bin\a\b in the list, indexes 2 and 1 are removed; index 0, the bin itself,
  // stays.
  for (std::size_t i = folders.size(); i-- > 1;)
    if (!RemoveDirectoryW(folders[i].c_str())) failed();
  return first_error;
}

}  // namespace

HRESULT WINAPI SHEmptyRecycleBinW(HWND, LPCWSTR root, DWORD flags) {
  const DWORD present = GetLogicalDrives();
  std::vector<wchar_t> drives;
  if (root && *root) {
    const wchar_t letter = static_cast<wchar_t>(std::towupper(root[0]));
    // The letter's range is tested before the shift, which so stays within 0 to 25: "d:\" gives
    // bit 3, mask 8.
    if (root[1] != L':' || letter < L'A' || letter > L'Z' || !(present & (1u << (letter - L'A'))))
      return kInvalidArgument;
    drives.push_back(letter);
  } else {
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter)
      if (present & (1u << (letter - L'A'))) drives.push_back(letter);
  }
  DWORD first_error = ERROR_SUCCESS;
  for (const wchar_t letter : drives) {
    const DWORD error = EmptyFolder(std::wstring(1, letter) + L":\\$Recycle.Bin");
    if (first_error == ERROR_SUCCESS) first_error = error;
  }
  Json::Value line;
  line["call"] = "SHEmptyRecycleBinW";
  line["root"] = root ? plx::platform::to_utf8(root) : std::string();
  line["flags"] = static_cast<Json::UInt>(flags);
  line["time"] = static_cast<Json::UInt64>(plx::platform::detail::shell_log_time());
  plx::platform::detail::append_shell_log_line(line);
  return first_error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(first_error);
}
