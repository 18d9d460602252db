#include "engine/exports/settings_merge.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/wide.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik::exports {

namespace {

constexpr REGSAM kView = KEY_WOW64_64KEY;

std::wstring Join(const std::wstring& path, const std::wstring& name) { return path.empty() ? name : path + L"." + name; }

struct Change {
  std::wstring section;
  std::wstring key;
  std::wstring value;
};

struct Differences {
  std::vector<Change> removed, changed, added;
};

void Compare(const std::wstring& path, const ini::ini_section& old_section, const ini::ini_section& new_section,
             Differences& out) {
  for (const auto& [key, value] : old_section.keys()) {
    const auto found = new_section.keys().find(key);
    if (found == new_section.keys().end()) {
      out.removed.push_back({path, key, value});
    } else if (found->second != value) {
      out.changed.push_back({path, key, found->second});
    }
  }
  for (const auto& [key, value] : new_section.keys()) {
    if (!old_section.keys().count(key)) out.added.push_back({path, key, value});
  }
  for (const auto& [name, child] : old_section.sections()) {
    Compare(Join(path, name), child, new_section.find_section(name), out);
  }
  for (const auto& [name, child] : new_section.sections()) {
    if (!old_section.sections().count(name)) Compare(Join(path, name), ini::ini_section::shared_empty(), child, out);
  }
}

// The number of a key named "Task" and decimal digits (anything after them ignored), as "Task%u" reads it.
std::optional<unsigned> TaskNumber(std::wstring_view name) {
  if (name.size() < 5 || name.substr(0, 4) != L"Task" || name[4] < L'0' || name[4] > L'9') return std::nullopt;
  unsigned number = 0;
  for (std::size_t i = 4; i < name.size() && name[i] >= L'0' && name[i] <= L'9'; ++i) {
    number = number * 10 + static_cast<unsigned>(name[i] - L'0');
  }
  return number;
}

unsigned HighestTask(const ini::ini_section& root) {
  unsigned highest = 0;
  const ini::ini_section* scanner = root.find_section_or_null(L"Scanner");
  if (!scanner) return 0;
  for (const auto& [key, value] : scanner->keys()) {
    if (const auto number = TaskNumber(key); number && *number > highest) highest = *number;
  }
  return highest;
}

std::wstring TaskKey(unsigned number) { return L"Task" + std::to_wstring(number); }

std::wstring Fold(std::wstring_view text) { return platform::upcase(text); }

std::optional<std::uint64_t> Digits(const std::wstring& text, std::uint64_t limit) {
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - L'0');
    if (number > (limit - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

std::optional<std::int64_t> Signed(const std::wstring& text) {
  if (!text.empty() && text.front() == L'-') {
    const auto magnitude = Digits(text.substr(1), std::uint64_t{1} << 63);
    if (!magnitude) return std::nullopt;
    return static_cast<std::int64_t>(0 - *magnitude);
  }
  const auto value = Digits(text, static_cast<std::uint64_t>(INT64_MAX));
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

bool ReadKey(const std::wstring& key, const std::wstring& path, std::size_t depth, ini::ini_section& out,
             ValueTypes& types) {
  std::vector<std::pair<std::wstring, DWORD>> values;
  if (!registry::enum_values(HKEY_LOCAL_MACHINE, key.c_str(), values, kView)) return false;
  for (const auto& [name, type] : values) {
    std::wstring text;
    if (type == REG_SZ) {
      if (!registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), text, kView)) continue;
    } else if (type == REG_DWORD) {
      DWORD value = 0;
      if (!registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), value, kView)) continue;
      text = std::to_wstring(value);
    } else if (type == REG_QWORD) {
      std::uint64_t value = 0;
      if (!registry::get_qword(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), value, kView)) continue;
      text = std::to_wstring(static_cast<std::int64_t>(value));
    } else {
      continue;
    }
    out.set_string(name, text);
    types[{Fold(path), Fold(name)}] = type;
  }
  // Deeper keys than an INI file can hold are not read: the depth never follows the registry's.
  if (depth >= ini::k_max_section_depth) return true;
  std::vector<std::wstring> children;
  if (!registry::enum_subkeys(HKEY_LOCAL_MACHINE, key.c_str(), children, kView)) return true;
  for (const auto& child : children) {
    if (child.find(L'.') != std::wstring::npos) continue;  // no section path can name it
    ReadKey(key + L"\\" + child, Join(path, child), depth + 1, out.get_section(child), types);
  }
  return true;
}

void WriteValue(const std::wstring& key, const std::wstring& name, const std::wstring& text,
                std::optional<DWORD> registry_type) {
  if (registry_type == REG_QWORD) {
    if (const auto value = Signed(text)) {
      const std::uint64_t bits = static_cast<std::uint64_t>(*value);
      registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), &bits, sizeof(bits), REG_QWORD, kView);
      return;
    }
  }
  if (registry_type != REG_SZ) {
    if (const auto value = Digits(text, 0xFFFFFFFFu)) {
      const DWORD number = static_cast<DWORD>(*value);
      registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), &number, sizeof(number), REG_DWORD, kView);
      return;
    }
  }
  registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), text, REG_SZ, kView);
}

void WriteSection(const std::wstring& key, const std::wstring& path, const ini::ini_section& section,
                  const ValueTypes& types) {
  registry::create_key(HKEY_LOCAL_MACHINE, key.c_str(), kView);
  for (const auto& [name, value] : section.keys()) {
    const auto found = types.find({Fold(path), Fold(name)});
    WriteValue(key, name, value, found == types.end() ? std::nullopt : std::optional<DWORD>(found->second));
  }
  for (const auto& [name, child] : section.sections()) WriteSection(key + L"\\" + name, Join(path, name), child, types);
}

}  // namespace

void MergeDefaults(const ini::ini_section& old_defaults, const ini::ini_section& new_defaults, ini::ini_section& work) {
  Differences differences;
  Compare(L"", old_defaults, new_defaults, differences);
  for (const auto& removed : differences.removed) {
    if (ini::ini_section* section = work.find_section_or_null(removed.section)) section->keys().erase(removed.key);
  }
  for (const auto& changed : differences.changed) work.get_section(changed.section).set_string(changed.key, changed.value);

  const unsigned user = HighestTask(work);
  const unsigned old_highest = HighestTask(old_defaults);
  const unsigned new_highest = HighestTask(new_defaults);
  if (new_highest > old_highest && user > old_highest) {
    ini::ini_section& scanner = work.get_section(L"Scanner");
    for (unsigned k = user - old_highest; k >= 1; --k) {
      scanner.set_string(TaskKey(new_highest + k), scanner.get_string(TaskKey(old_highest + k), L""));
    }
  }
  for (const auto& added : differences.added) work.get_section(added.section).set_string(added.key, added.value);
}

bool ReadRegistrySettings(const std::wstring& key, ini::ini_section& out, ValueTypes& types) {
  ini::ini_section tree;
  ValueTypes read;
  if (!ReadKey(key, L"", 0, tree, read)) return false;
  tree.keys().clear();  // values of the settings key itself belong to no section
  out = std::move(tree);
  types = std::move(read);
  return true;
}

void WriteRegistrySettings(const std::wstring& key, const ini::ini_section& settings, const ValueTypes& types) {
  for (const auto& [name, section] : settings.sections()) WriteSection(key + L"\\" + name, name, section, types);
}

}  // namespace plx::mervik::exports
