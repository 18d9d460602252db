#include "base/ini/ini_text.h"

#include <algorithm>
#include <string_view>

#include "framework/strings/conversions.h"
#include "platform/base/wide.h"

namespace plx::ini {

namespace {

// TAB, LF, VT, FF, CR, the end-of-file mark 0x1A and SPACE.
constexpr std::wstring_view k_blanks = L"\t\n\v\f\r\x1a ";

std::wstring_view trim_start(std::wstring_view text) {
  const std::size_t first = text.find_first_not_of(k_blanks);
  return first == std::wstring_view::npos ? std::wstring_view{} : text.substr(first);
}

std::wstring_view trim_end(std::wstring_view text) {
  const std::size_t last = text.find_last_not_of(k_blanks);
  return last == std::wstring_view::npos ? std::wstring_view{} : text.substr(0, last + 1);
}

std::wstring_view trim(std::wstring_view text) { return trim_end(trim_start(text)); }

bool starts_with(const std::uint8_t* bytes, std::size_t length, std::initializer_list<std::uint8_t> mark) {
  if (length < mark.size()) return false;
  std::size_t i = 0;
  for (const std::uint8_t b : mark) {
    if (bytes[i++] != b) return false;
  }
  return true;
}

// Only LF ends a line when the file is read again; a CR inside a line stays part of it.
void append_line_safe(std::wstring& out, std::wstring_view text) {
  for (const wchar_t c : text) {
    if (c != L'\n') out.push_back(c);
  }
}

// One section's header and keys; its subsections are the caller's.
void format_section(const ini_section& section, const std::wstring& path, std::wstring& out) {
  // A header is read back trimmed, so "[a ]" would come back as section "a". A section that only holds
  // subsections needs no header of its own: theirs ("[a .b]") create it again under its own name.
  const bool reads_back = trim(path).size() == path.size();
  if (reads_back || !section.keys().empty() || section.sections().empty()) {
    out += L"\r\n[";
    append_line_safe(out, path);
    out += L"]\r\n";
  }
  for (const auto& [key, value] : section.keys()) {
    append_line_safe(out, key);
    out += L'=';
    append_line_safe(out, value);
    out += L"\r\n";
  }
}

}  // namespace

std::wstring decode_text(const std::uint8_t* bytes, std::size_t length, ini_encoding& encoding) {
  if (starts_with(bytes, length, {0xFF, 0xFE})) {
    encoding = ini_encoding::utf16_le;
    return platform::from_utf16le(bytes + 2, length - 2);
  }
  if (starts_with(bytes, length, {0xFE, 0xFF})) {
    encoding = ini_encoding::utf16_be;
    std::vector<std::uint8_t> swapped(bytes + 2, bytes + 2 + ((length - 2) & ~std::size_t{1}));
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return platform::from_utf16le(swapped);
  }
  encoding = ini_encoding::utf8;
  const std::size_t skip = starts_with(bytes, length, {0xEF, 0xBB, 0xBF}) ? 3 : 0;
  if (length == skip) return {};
  return strings::FromUtf8(reinterpret_cast<const char*>(bytes) + skip, length - skip);
}

std::vector<std::uint8_t> encode_text(const std::wstring& text, ini_encoding encoding) {
  std::vector<std::uint8_t> out;
  if (encoding == ini_encoding::utf8) {
    const std::string narrow = strings::ToUtf8(text);
    out.reserve(3 + narrow.size());
    out = {0xEF, 0xBB, 0xBF};
    out.insert(out.end(), narrow.begin(), narrow.end());
    return out;
  }
  const std::vector<std::uint8_t> units = platform::to_utf16le(text);
  out.reserve(2 + units.size());
  if (encoding == ini_encoding::utf16_le) {
    out = {0xFF, 0xFE};
    out.insert(out.end(), units.begin(), units.end());
  } else {
    out = {0xFE, 0xFF};
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
      out.push_back(units[i + 1]);
      out.push_back(units[i]);
    }
  }
  return out;
}

bool parse_text(const std::wstring& text, ini_section& root) {
  ini_section* current = nullptr;
  const std::wstring_view all(text);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find(L'\n', start);
    if (end == std::wstring_view::npos) end = all.size();
    const std::wstring_view line = trim(all.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == L';' || line.front() == L'#') continue;
    if (line.front() == L'[') {
      current = nullptr;
      if (line.size() < 2 || line.back() != L']') continue;
      const std::wstring_view path = trim(line.substr(1, line.size() - 2));
      if (std::size_t(std::count(path.begin(), path.end(), L'.')) >= k_max_section_depth) return false;
      current = &root.get_section(path);
      continue;
    }
    if (!current) continue;
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos) continue;
    const std::wstring_view key = trim_end(line.substr(0, equals));
    if (current->keys().find(key) != current->keys().end()) continue;
    current->keys().emplace(std::wstring(key), std::wstring(trim_start(line.substr(equals + 1))));
  }
  return true;
}

std::wstring format_text(const ini_section& root) {
  // Depth first without recursion; one path string grows and shrinks with the walk.
  struct level {
    ini_section::section_map::const_iterator next, end;
    std::size_t parent_path_length;
  };
  std::wstring out;
  std::wstring path;
  std::vector<level> stack{{root.sections().begin(), root.sections().end(), 0}};
  while (!stack.empty()) {
    level& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      continue;
    }
    const auto& [name, section] = *top.next;
    ++top.next;
    path.resize(top.parent_path_length);
    if (stack.size() > 1) path += L'.';
    path += name;
    format_section(section, path, out);
    if (!section.sections().empty()) stack.push_back({section.sections().begin(), section.sections().end(), path.size()});
  }
  return out;
}

}  // namespace plx::ini
