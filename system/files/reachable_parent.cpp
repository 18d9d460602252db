#include "system/files/reachable_parent.h"

#include <filesystem>
#include <system_error>

#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::files {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Length of the root path's prefix of `path` (0 when relative).
std::size_t root_length(std::wstring_view path) {
  if (path.size() >= 2 && path[1] == L':') {
    std::size_t end = 2;
    while (end < path.size() && is_separator(path[end])) ++end;
    return end;
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // \\server\share\ : two elements after the leading separators.
    std::size_t at = 2;
    for (int element = 0; element < 2; ++element) {
      while (at < path.size() && !is_separator(path[at])) ++at;
      if (element == 0)
        while (at < path.size() && is_separator(path[at])) ++at;
    }
    while (at < path.size() && is_separator(path[at])) ++at;
    return at;
  }
  return 0;
}

// The path without its last element (and the separators before it), never shorter than its root path.
std::wstring parent_of(const std::wstring& path) {
  const std::size_t root = root_length(path);
  std::size_t end = path.size();
  while (end > root && is_separator(path[end - 1])) --end;
  while (end > root && !is_separator(path[end - 1])) --end;
  while (end > root && is_separator(path[end - 1])) --end;
  return path.substr(0, end);
}

bool is_directory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
      error == ERROR_BAD_NETPATH)
    return false;
  throw std::filesystem::filesystem_error("status", std::filesystem::path(path),
                                          std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace

bool is_absolute(std::wstring_view path) {
  if (path.size() >= 3 && path[1] == L':' && is_separator(path[2])) return true;
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

std::wstring root_path(std::wstring_view path) { return std::wstring(path.substr(0, root_length(path))); }

bool paths_equal(std::wstring_view a, std::wstring_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_separator(a[i]) && is_separator(b[j])) {
      while (i < a.size() && is_separator(a[i])) ++i;
      while (j < b.size() && is_separator(b[j])) ++j;
      continue;
    }
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
  return i == a.size() && j == b.size();
}

std::wstring find_reachable_parent(const std::wstring& path) {
  const std::wstring root = root_path(path);
  std::wstring current = path;
  while (!paths_equal(current, root) && current.size() > root.size()) {
    if (is_directory(current)) return current;
    current = parent_of(current);
  }
  return root;
}

}  // namespace plx::files
