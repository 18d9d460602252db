/*
 * Decides whether a file location lies below one of the given folders. IsInsideFolders brings both
 * sides to full drive paths with FullPath, rejects what is not one, and compares them as text
 * without regard to case.
 */
#include "remote/kyrn/paths/folder_confinement.h"

#include <cwctype>

#include "platform/windows.h"

namespace plx::kyrn {

namespace {

std::wstring FullPath(const std::wstring& path) {
  // The Windows call stops at a null character, so text behind one would go unchecked.
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return {};
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return {};
    // On success the count excludes the terminator; for a short buffer it is the size needed, and
    // the second attempt uses that.
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n + 1, L'\0');
  }
  return {};
}

bool IsDrivePath(const std::wstring& path) {
  return path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
}

bool HasParentComponent(const std::wstring& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of(L"\\/", start);
    const std::size_t length = (end == std::wstring::npos ? path.size() : end) - start;
    // Only a component that is exactly ".." counts; "a..b" does not.
    if (path.compare(start, length, L"..") == 0 && length == 2) return true;
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return false;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

bool IsInsideFolders(const std::wstring& location, const std::vector<std::wstring>& folders, std::wstring* made_full) {
  const std::wstring full = FullPath(location);
  if (!IsDrivePath(full) || HasParentComponent(full)) return false;
  for (const std::wstring& folder : folders) {
    // Tested before expansion, so a relative folder is skipped, not resolved against the current
    // directory.
    std::wstring base = IsDrivePath(folder) ? FullPath(folder) : std::wstring();
    if (!IsDrivePath(base) || HasParentComponent(base)) continue;
    while (base.size() > 3 && base.back() == L'\\') base.pop_back();
    // The closing backslash keeps C:\data from matching C:\database\x.
    if (base.back() != L'\\') base.push_back(L'\\');
    // Strictly below the folder: the folder itself is no file location.
    if (full.size() > base.size() && StartsWithNoCase(full, base)) {
      if (made_full) *made_full = full;
      return true;
    }
  }
  return false;
}

}  // namespace plx::kyrn
