// One section of an INI tree: an ordered map of subsections and an ordered map of keys to values, both keyed
// by names that compare without regard to ASCII letter case. Sections are addressed from any section by
// dotted paths ("a.b" is section b inside section a).
//
// The getters never throw: they report through the thread's last error (ERROR_SUCCESS, ERROR_PATH_NOT_FOUND
// for a missing key, ERROR_INVALID_DATATYPE for a number that does not parse or is out of range).
//
// Thread safety: no lock; one thread at a time per tree. The shared empty section is immutable and may be
// read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plx::ini {

// Orders names by their ASCII-folded code units, unsigned, the shorter of two equal prefixes first. Only
// 'A'-'Z' fold, whatever the process locale, so the order of a file never depends on the user's language.
struct no_case_less {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const noexcept;
};

// True when the two names are the same name under `no_case_less`.
bool same_name(std::wstring_view a, std::wstring_view b) noexcept;

// The deepest section path a file may hold ("a.b.c" is 3 deep); a deeper header marks the file as damaged.
inline constexpr std::size_t k_max_section_depth = 64;

class ini_section {
 public:
  ini_section() = default;
  ini_section(const ini_section&) = default;
  ini_section(ini_section&&) = default;
  ini_section& operator=(const ini_section&) = default;
  ini_section& operator=(ini_section&&) = default;
  // Frees the subsections level by level, so that no depth of nesting costs stack.
  ~ini_section();

  using section_map = std::map<std::wstring, ini_section, no_case_less>;
  using key_map = std::map<std::wstring, std::wstring, no_case_less>;

  // The section at `path`, every missing level created. Every "." separates two components, so ".." or a
  // leading or trailing "." names a section whose name is empty.
  ini_section& get_section(std::wstring_view path);

  // The section at `path`, or null when a level is missing; creates nothing. The path is split at any of
  // the `separators`, a run of them counting as one; separators at the end of the path are ignored.
  const ini_section* find_section_or_null(std::wstring_view path, std::wstring_view separators = L".") const;
  ini_section* find_section_or_null(std::wstring_view path, std::wstring_view separators = L".");

  // As find_section_or_null, with the shared empty section in place of null.
  const ini_section& find_section(std::wstring_view path, std::wstring_view separators = L".") const;

  // True when every level of the dotted path exists.
  bool HasSection(std::wstring_view path) const { return find_section_or_null(path) != nullptr; }

  // Decimal value of the key (leading white space and a sign accepted, anything after the digits ignored),
  // else `default_value`.
  std::int32_t get_int(std::wstring_view key, std::int32_t default_value) const;
  std::int64_t get_int64(std::wstring_view key, std::int64_t default_value) const;
  std::wstring get_string(std::wstring_view key, const std::wstring& default_value) const;

  std::vector<std::wstring> get_section_names() const;
  std::vector<std::wstring> get_key_names() const;

  // Replaces the value of an existing key (keeping the key's spelling) or adds the key.
  void set_string(std::wstring_view key, std::wstring value);
  void SetString(std::wstring_view key, std::wstring value) { set_string(key, std::move(value)); }
  // The value as decimal text, "-" before negative values.
  void SetInt(std::wstring_view key, std::int64_t value);

  const section_map& sections() const { return sections_; }
  section_map& sections() { return sections_; }
  const key_map& keys() const { return keys_; }
  key_map& keys() { return keys_; }

  bool empty() const { return sections_.empty() && keys_.empty(); }
  void clear();

  // The process-wide empty section that lookups return when they find nothing.
  static const ini_section& shared_empty();

 private:
  section_map sections_;
  key_map keys_;
};

using IniSection = ini_section;

}  // namespace plx::ini
