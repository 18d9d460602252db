#include "base/helpers/path_parts.h"

namespace plx::files {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

void AppendPathPart(std::wstring& target, std::wstring_view part) {
  if (part.empty()) return;
  if (target.empty()) {
    target.append(part);
    return;
  }
  const bool target_ends = is_separator(target.back());
  const bool part_begins = is_separator(part.front());
  if (target_ends && part_begins) {
    part.remove_prefix(1);
  } else if (!target_ends && !part_begins) {
    target += L'\\';
  }
  target.append(part);
}

std::wstring CombinePath(std::wstring_view base, std::wstring_view part) {
  std::wstring result;
  result.reserve(base.size() + part.size() + 1);
  result.append(base);
  AppendPathPart(result, part);
  return result;
}

}  // namespace plx::files
