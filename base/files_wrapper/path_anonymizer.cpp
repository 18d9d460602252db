#include "base/files_wrapper/path_anonymizer.h"

#include <algorithm>
#include <regex>
#include <string_view>

namespace plx::files {

namespace {

constexpr auto k_flags = std::regex::ECMAScript | std::regex::icase;
const std::wregex k_drive(LR"(^([A-Z]):)", k_flags);
const std::wregex k_user(LR"(^([A-Z]):(\\|/)Users(\\|/)([^\\/]+))", k_flags);
const std::wregex k_temp(LR"(^([A-Z]):(\\|/)Users(\\|/)([^\\/]+)(\\|/)AppData(\\|/)Local(\\|/)Temp(\\|/)[^\\/]+)",
                         k_flags);

constexpr std::wstring_view k_extended_prefix = LR"(\\?\)";

std::wstring with_backslashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

}  // namespace

std::wstring anonymize_path(const std::wstring& path) {
  if (path.empty()) return path;
  // The patterns are anchored at the drive letter, which an extended-length path has after its prefix.
  if (path.size() > k_extended_prefix.size() && path.compare(0, k_extended_prefix.size(), k_extended_prefix) == 0) {
    return std::wstring(k_extended_prefix) + anonymize_path(path.substr(k_extended_prefix.size()));
  }
  std::wstring result = with_backslashes(std::regex_replace(path, k_drive, L"X:"));
  result = with_backslashes(std::regex_replace(result, k_user, LR"(X:\Users\USERNAME)"));
  return with_backslashes(std::regex_replace(result, k_temp, LR"(X:\Users\$4\AppData\Local\Temp\TEMP)"));
}

}  // namespace plx::files
