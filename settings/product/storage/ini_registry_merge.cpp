#include "settings/product/storage/ini_registry_merge.h"

#include <locale>
#include <vector>

#include "base/ini/ini_file.h"
#include "framework/exceptions/exceptions.h"
#include "settings/product/storage/nocase_compare.h"
#include "settings/product/storage/settings_key_names.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/key.h"

namespace plx::settings {

namespace {

constexpr REGSAM k_location_access = KEY_READ | KEY_WRITE;  // 0x2001F

bool same_name(const std::wstring& a, const std::wstring& b) {
  return nocase::compare(a.c_str(), b.c_str(), -1, -1, static_cast<std::size_t>(-1), std::locale::classic()) == 0;
}

// Creates or opens `name` below `parent`, non-volatile; the returned key closes the handle.
registry::key<> create_subkey(HKEY parent, const std::wstring& name) {
  registry::key_path where(parent, name);
  where.flags = k_location_access;
  where.options = REG_OPTION_NON_VOLATILE;
  return registry::key<>(registry::key_vessel(where).create(), true);
}

}  // namespace

void MergeIniIntoRegistry(bool removeStale, const std::wstring& iniPath, const std::wstring& location) {
  ini::ini_file file;
  if (!file.load(iniPath)) throw exceptions::error(static_cast<int>(GetLastError()));
  const registry::key<> product = OpenProductRegistryKey();
  if (!product) throw exceptions::error(static_cast<int>(GetLastError()));
  const registry::key<> location_key = create_subkey(product.get(), L"properties\\" + location);
  WriteIniSectionsToRegistry(file, location_key.get(), removeStale);
}

void WriteIniSectionsToRegistry(const ini::ini_section& container, HKEY key, bool removeStale) {
  if (removeStale) RemoveStaleRegistryEntries(container, key);
  // The library's own tree: a direct subsection's name is never split again at its dots.
  for (const auto& [name, section] : container.sections()) {
    const registry::key<> subkey = create_subkey(key, DecodeSettingsKeyName(name));
    const registry::key_vessel target(subkey.get(), false);
    for (const auto& [key_name, value] : section.keys()) target.write_string(DecodeSettingsKeyName(key_name).c_str(), value);
    WriteIniSectionsToRegistry(section, subkey.get(), removeStale);
  }
}

void RemoveStaleRegistryEntries(const ini::ini_section& container, HKEY key) {
  std::vector<std::wstring> expected;
  for (const auto& [name, section] : container.sections()) expected.push_back(DecodeSettingsKeyName(name));
  const registry::key_vessel parent(key, false);
  for (const std::wstring& subkey_name : parent.enum_subkeys()) {
    bool wanted = false;
    for (const std::wstring& name : expected) wanted = wanted || same_name(name, subkey_name);
    if (!wanted) {
      registry::key_vessel(registry::key_path(key, subkey_name)).remove();
      continue;
    }
    const registry::key<> subkey = create_subkey(key, subkey_name);
    const registry::key_vessel values(subkey.get(), false);
    std::vector<std::wstring> key_names;
    for (const auto& [key_name, value] : container.find_section(EncodeSettingsKeyName(subkey_name)).keys()) {
      key_names.push_back(DecodeSettingsKeyName(key_name));
    }
    for (const registry::value_name_entry& entry : values.enum_value_names()) {
      bool kept = false;
      for (const std::wstring& name : key_names) kept = kept || same_name(name, entry.name);
      if (!kept) values.delete_value(entry.name.c_str());
    }
  }
}

}  // namespace plx::settings
