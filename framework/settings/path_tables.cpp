// The scheme and predefined-location tables, and the case-blind hash and comparison of path texts.
#include "framework/exceptions/exceptions.h"
#include "framework/settings/property_path.h"

#include "base/log/front_end.h"

namespace plx::settings {

namespace {

struct scheme_word {
  std::wstring_view word;
  std::int32_t store;
};

// In the order they are tried; "zirazozu" and "plioxdef" are the brand's own words for the first two.
constexpr scheme_word k_schemes[] = {
    {L"pxcfg", ConfigurationStore},          {L"pxdef", DefinitionStore},   {L"mem", MemoryStore},
    {L"registry", RegistryStore},            {L"zirazozu", ConfigurationStore}, {L"plioxdef", DefinitionStore},
    {L"rescfg", ResourceConfigurationStore}, {L"ini", IniFileStore},
};

// Indexed by store type.
constexpr std::wstring_view k_written_schemes[] = {L"", L"pxcfg", L"pxdef", L"registry", L"ini", L"mem", L"rescfg"};

struct location_entry {
  std::wstring_view name;
  std::int32_t store;
};

// Indexed by predefined location; the last one has no name.
constexpr location_entry k_locations[] = {
    {L"settings", ConfigurationStore}, {L"servers", DefinitionStore},  {L"config", DefinitionStore},
    {L"LocalMachine", RegistryStore},  {L"CurrentUser", RegistryStore}, {L"", ResourceConfigurationStore},
};

constexpr wchar_t fold(wchar_t c) noexcept { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c & ~0x20) : c; }

}  // namespace

std::int32_t StoreTypeFromScheme(const wchar_t* scheme, std::size_t length) {
  const std::wstring_view text = scheme ? std::wstring_view(scheme, length) : std::wstring_view();
  for (const scheme_word& entry : k_schemes) {
    if (entry.word == text) return entry.store;
  }
  log::Warning(log::LogSite("settings", "5C0E7A21", __LINE__), L"using unknown schema {}", std::wstring(text));
  return UnknownStore;
}

std::wstring_view SchemeFromStoreType(std::int32_t type) {
  if (type < ConfigurationStore || type > ResourceConfigurationStore) {
    throw exceptions::property_error(13, "Store type is unknown");
  }
  return k_written_schemes[type];
}

std::wstring_view PredefinedLocationName(std::int32_t location) {
  if (location < SettingsLocation || location > CurrentUserLocation) {
    throw exceptions::error(50, "Unknown predefined location");
  }
  return k_locations[location].name;
}

std::int32_t StoreTypeFromPredefinedLocation(std::int32_t location) {
  if (location < SettingsLocation || location > ResourceConfigurationLocation) {
    throw exceptions::error(50, "Unknown predefined store");
  }
  return k_locations[location].store;
}

std::uint32_t PathHash(std::wstring_view text) noexcept {
  std::uint32_t hash = 0x811C9DC5u;
  for (const wchar_t c : text) {
    // The hash is defined over UTF-16 units: a character beyond the BMP counts as its two surrogates.
    const auto unit = [&hash](std::uint32_t u) {
      hash ^= static_cast<std::uint32_t>(fold(static_cast<wchar_t>(u)));
      hash *= 16777619u;
    };
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  return hash;
}

bool SameTextNoCase(std::wstring_view a, std::wstring_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace plx::settings
