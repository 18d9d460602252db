// Whether a folder path can serve as an installation folder (see small_services.h).
#include <cwctype>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "net/download/small_services/small_services.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

// Judges a folder path by trying it out. The path is split into its growing prefixes; a mount
// point or symbolic link among them rejects it, and an existing folder is accepted at once.
// Otherwise the folder is created as a trial, and the directories that were not there before are
// removed again.
constexpr DWORD k_mount_point_tag = 0xA0000003;
constexpr DWORD k_symbolic_link_tag = 0xA000000C;

bool IsLink(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         (data.dwReserved0 == k_mount_point_tag || data.dwReserved0 == k_symbolic_link_tag);
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CanUseFolder(const wchar_t* path) {
  if (!path || !*path) return false;
  std::vector<std::wstring> parts;
  std::wstring part;
  for (const wchar_t* c = path;; ++c) {
    if (*c == L'\\' || *c == 0) {
      parts.push_back(part);
      part.clear();
      if (*c == 0) break;
    } else {
      part += *c;
    }
  }
  const std::wstring& drive = parts[0];
  // Only a path with a drive letter passes; a network path begins with a backslash, so its first
  // part is empty and it is refused here.
  if (drive.size() != 2 || drive[1] != L':' || !((drive[0] >= L'a' && drive[0] <= L'z') || (drive[0] >= L'A' && drive[0] <= L'Z')))
    return false;
  const std::wstring root = drive + L"\\";
  std::vector<std::wstring> prefixes;  // prefixes[n - 1]: the root and the first n folder parts
  std::wstring prefix = root;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    prefix += (i > 1 ? L"\\" : L"") + parts[i];
    prefixes.push_back(prefix);
  }
  for (std::size_t n = prefixes.size(); n > 0; --n) {
    if (IsLink(prefixes[n - 1])) return false;
  }
  if (IsFolder(path)) return true;

  // Noted before the trial, since afterwards old and new directories look alike.
  std::vector<bool> existed;
  for (const auto& p : prefixes) existed.push_back(IsFolder(p));
  bool answer = files::create_directories(path);
  // Missing rights still count as usable; other failures do not.
  if (!answer && GetLastError() == ERROR_ACCESS_DENIED) answer = true;
  // Deepest first, because RemoveDirectoryW takes only empty directories. The first prefix that
  // existed before ends the walk, as those above it existed too.
  for (std::size_t n = prefixes.size(); n > 0; --n) {
    if (existed[n - 1]) break;
    RemoveDirectoryW(prefixes[n - 1].c_str());
  }
  return answer;
}

}  // namespace plx::downloader
