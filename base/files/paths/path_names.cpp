#include "base/files/paths/path_names.h"

#include <locale>

namespace plx::files {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::size_t last_separator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

bool equal_no_case(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(std::locale::classic());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ctype.tolower(a[i]) != ctype.tolower(b[i])) return false;
  }
  return true;
}

bool is_drive(const std::wstring& component) { return component.size() >= 2 && component[1] == L':'; }

}  // namespace

std::wstring get_file_name(const std::wstring& path) {
  const std::size_t sep = last_separator(path);
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring get_file_stem(const std::wstring& path) {
  const std::wstring name = get_file_name(path);
  const std::size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring remove_trailing_separator(const std::wstring& path) {
  if (!path.empty() && is_separator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::wstring remove_trailing_backslash(const std::wstring& path) {
  if (!path.empty() && path.back() == L'\\') return path.substr(0, path.size() - 1);
  return path;
}

std::wstring get_parent_directory(const std::wstring& path) {
  const std::wstring trimmed = remove_trailing_separator(path);
  const std::size_t sep = last_separator(trimmed);
  return sep == std::wstring::npos ? std::wstring() : trimmed.substr(0, sep);
}

std::wstring combine_path(const wchar_t* first, std::size_t first_length, const wchar_t* second,
                          std::size_t second_length) {
  std::wstring head = first ? std::wstring(first, first_length) : std::wstring();
  const std::wstring tail = second ? std::wstring(second, second_length) : std::wstring();
  const std::size_t begin = head.find_first_not_of(L" \t");
  head = begin == std::wstring::npos ? std::wstring() : head.substr(begin, head.find_last_not_of(L" \t") - begin + 1);
  const bool quoted = head.size() > 1 && head.front() == L'"' && head.back() == L'"';
  if (quoted) head = head.substr(1, head.size() - 2);
  if (head.empty()) {
    head = tail;
  } else if (!tail.empty()) {
    if (!is_separator(head.back()) && !is_separator(tail.front())) head.push_back(L'\\');
    head += tail;
  }
  return quoted ? L"\"" + head + L"\"" : head;
}

std::wstring combine_path(const std::wstring& first, const std::wstring& second) {
  return combine_path(first.data(), first.size(), second.data(), second.size());
}

std::vector<std::wstring> split_path(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of(L"\\/", start);
    const std::size_t stop = end == std::wstring::npos ? path.size() : end;
    if (stop > start) parts.push_back(path.substr(start, stop - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return parts;
}

bool make_relative_path(const std::wstring& base, const std::wstring& target, std::wstring& relative) {
  const std::vector<std::wstring> from = split_path(base), to = split_path(target);
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && equal_no_case(from[common], to[common])) ++common;
  if (common == 0) return false;

  std::wstring result;
  std::size_t next = common;
  const bool from_root = !to.empty() && is_drive(to[0]) &&
                         from.size() + to.size() - 2 * common >= to.size() - 1;
  if (from_root) {
    result = L"\\";
    next = 1;
  } else if (from.size() > common) {
    for (std::size_t i = common; i < from.size(); ++i) result += L"..\\";
  } else {
    result = L".\\";
  }
  for (std::size_t i = next; i < to.size(); ++i) result += to[i] + L"\\";
  if (target.empty() || !is_separator(target.back())) {
    if (!result.empty() && result.back() == L'\\') result.pop_back();
  }
  relative = result;
  return true;
}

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
