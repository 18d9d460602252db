#include "platform/shell/shell_paths.h"

#include <string_view>

#include "platform/files/file_find.h"

BOOL WINAPI PathMatchSpecW(LPCWSTR file, LPCWSTR spec) {
  if (!file || !spec) return FALSE;
  std::wstring_view rest(spec);
  const std::wstring_view name(file);
  while (!rest.empty()) {
    const std::size_t end = rest.find(L';');
    std::wstring_view one = rest.substr(0, end);
    while (!one.empty() && one.front() == L' ') one.remove_prefix(1);
    if (!one.empty() && plx::platform::match_file_pattern(one, name)) return TRUE;
    if (end == std::wstring_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return FALSE;
}
