/*
 * Keeps a tree of named sections and their text values, with names ordered and matched through one
 * comparison that ignores ASCII case. Dotted paths are walked one level at a time: get_section
 * creates what is absent, while the find functions leave the tree alone and report a miss as null
 * or as a shared empty section. The typed getters put their outcome in the thread's last error, so
 * a caller can tell a stored value from the default by reading it before another call changes it.
 */
#include "base/ini/ini_section.h"

#include <cerrno>
#include <cwchar>
#include <limits>
#include <utility>

#include "platform/base/errors.h"

namespace plx::ini {

namespace {

// Folds only A to Z, independent of the locale, so the order of the maps cannot shift while they
// hold entries.
constexpr std::uint32_t fold(wchar_t c) noexcept {
  const auto u = static_cast<std::uint32_t>(c);
  return u >= L'A' && u <= L'Z' ? u + (L'a' - L'A') : u;
}

// Orders by the first differing folded character, then by length: "ab" comes before "ABC", and
// "b_" before "BA" because '_' is below 'a'.
int compare_names(std::wstring_view a, std::wstring_view b) noexcept {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const std::uint32_t x = fold(a[i]);
    const std::uint32_t y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The decimal prefix of `text` as the standard wide-string conversion reads it; false when there are no
// digits or the number does not fit 64 bits.
bool parse_decimal(const std::wstring& text, long long& value) {
  const wchar_t* begin = text.c_str();
  wchar_t* end = nullptr;
  // The conversion sets errno on overflow but does not reset it on success, so an old ERANGE would
  // make a good number fail.
  errno = 0;
  value = std::wcstoll(begin, &end, 10);
  // Text after the digits is accepted: "12abc" gives 12. An empty value leaves end at begin and
  // fails.
  return end != begin && errno != ERANGE;
}

}  // namespace

bool no_case_less::operator()(std::wstring_view a, std::wstring_view b) const noexcept {
  return compare_names(a, b) < 0;
}

bool same_name(std::wstring_view a, std::wstring_view b) noexcept { return compare_names(a, b) == 0; }

// Takes the tree apart with a list on the heap instead of nested destructor calls, so the stack
// use does not grow with the depth of the sections.
ini_section::~ini_section() {
  if (sections_.empty()) return;
  std::vector<section_map> pending;
  pending.push_back(std::move(sections_));
  while (!pending.empty()) {
    section_map level = std::move(pending.back());
    pending.pop_back();
    // Each child gives its own subsections away before it is freed with `level`: it has none left to recurse into.
    for (auto& [name, child] : level) {
      if (!child.sections_.empty()) pending.push_back(std::move(child.sections_));
      // A moved-from container is only promised to be valid, not empty; clearing it ensures that
      // the child's destructor returns at once.
      child.sections_.clear();
    }
  }
}

// Walks "a.b" as a, then b inside it, adding each section that is absent. Every dot starts a new
// level, so "a..b" passes through a section with an empty name, and an empty path yields a child
// with that name, not this section.
ini_section& ini_section::get_section(std::wstring_view path) {
  ini_section* current = this;
  for (;;) {
    const std::size_t dot = path.find(L'.');
    const std::wstring_view head = path.substr(0, dot);
    auto found = current->sections_.find(head);
    if (found == current->sections_.end()) {
      found = current->sections_.emplace(std::wstring(head), ini_section{}).first;
    }
    current = &found->second;
    if (dot == std::wstring_view::npos) return *current;
    path.remove_prefix(dot + 1);
  }
}

// A run of separators counts as one, and trailing ones are ignored: with "." as separator, "a..b"
// finds b in a, and "a." finds a. A leading separator is not skipped; it makes the first name
// looked up empty.
const ini_section* ini_section::find_section_or_null(std::wstring_view path, std::wstring_view separators) const {
  const ini_section* current = this;
  for (;;) {
    const std::size_t end = path.find_first_of(separators);
    const auto found = current->sections_.find(path.substr(0, end));
    if (found == current->sections_.end()) return nullptr;
    current = &found->second;
    if (end == std::wstring_view::npos) return current;
    const std::size_t next = path.find_first_not_of(separators, end);
    if (next == std::wstring_view::npos) return current;
    path.remove_prefix(next);
  }
}

ini_section* ini_section::find_section_or_null(std::wstring_view path, std::wstring_view separators) {
  // Casting const away is valid because the search starts from this non-const object and returns a
  // section inside it.
  return const_cast<ini_section*>(std::as_const(*this).find_section_or_null(path, separators));
}

const ini_section& ini_section::find_section(std::wstring_view path, std::wstring_view separators) const {
  const ini_section* found = find_section_or_null(path, separators);
  return found ? *found : shared_empty();
}

std::int32_t ini_section::get_int(std::wstring_view key, std::int32_t default_value) const {
  const std::int64_t wide = get_int64(key, default_value);
  // The last error decides, not the value, since a stored number may equal the default.
  if (GetLastError() != ERROR_SUCCESS) return default_value;
  // "3000000000" passes the 64-bit parse but not this range check, so it yields the default
  // instead of a truncated number.
  if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return default_value;
  }
  return static_cast<std::int32_t>(wide);
}

std::int64_t ini_section::get_int64(std::wstring_view key, std::int64_t default_value) const {
  const auto found = keys_.find(key);
  if (found == keys_.end()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return default_value;
  }
  long long value = 0;
  if (!parse_decimal(found->second, value)) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return default_value;
  }
  SetLastError(ERROR_SUCCESS);
  return value;
}

std::wstring ini_section::get_string(std::wstring_view key, const std::wstring& default_value) const {
  const auto found = keys_.find(key);
  if (found == keys_.end()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return default_value;
  }
  SetLastError(ERROR_SUCCESS);
  return found->second;
}

std::vector<std::wstring> ini_section::get_section_names() const {
  std::vector<std::wstring> names;
  names.reserve(sections_.size());
  for (const auto& [name, section] : sections_) names.push_back(name);
  return names;
}

std::vector<std::wstring> ini_section::get_key_names() const {
  std::vector<std::wstring> names;
  names.reserve(keys_.size());
  for (const auto& [name, value] : keys_) names.push_back(name);
  return names;
}

void ini_section::set_string(std::wstring_view key, std::wstring value) {
  const auto found = keys_.find(key);
  if (found != keys_.end()) {
    // Only the value is replaced; the key keeps the spelling it was first stored with, even if
    // this call uses other letter case.
    found->second = std::move(value);
  } else {
    keys_.emplace(std::wstring(key), std::move(value));
  }
}

void ini_section::SetInt(std::wstring_view key, std::int64_t value) { set_string(key, std::to_wstring(value)); }

void ini_section::clear() {
  sections_.clear();
  keys_.clear();
}

const ini_section& ini_section::shared_empty() {
  // Never destroyed, so that a lookup made by an exit action still finds it.
  static const ini_section* const empty = new ini_section;
  return *empty;
}

}  // namespace plx::ini
