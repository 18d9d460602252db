#include "framework/settings/property_path.h"

#include <iterator>

#include "base/log/front_end.h"

namespace plx::settings {

namespace {

constexpr std::wstring_view k_scheme_separator = L"://";

struct scheme_word {
  std::wstring_view word;
  std::int32_t store;
};

// In the order they are tried; "zirazozu" and "plioxdef" are the brand's own words for the first two.
constexpr scheme_word k_schemes[] = {
    {L"pxcfg", ConfigurationStore}, {L"pxdef", DefinitionStore},  {L"mem", MemoryStore},
    {L"registry", RegistryStore},   {L"zirazozu", ConfigurationStore}, {L"plioxdef", DefinitionStore},
    {L"rescfg", ResourceConfigurationStore}, {L"ini", IniFileStore},
};

}  // namespace

PropertyPathBase::PropertyPathBase(const wchar_t* text, std::size_t length)
    : text_(text ? std::wstring(text, length) : std::wstring()) {
  const std::wstring_view all(text_);
  const std::size_t separator = all.find(k_scheme_separator);
  if (separator == std::wstring_view::npos) {
    scheme_ = {0, all.size()};
    return;
  }
  scheme_ = {0, separator};
  const std::size_t location_start = separator + k_scheme_separator.size();
  const std::size_t location_end = all.find(L'/', location_start);
  if (location_end == std::wstring_view::npos) {
    location_ = {location_start, all.size() - location_start};
    return;
  }
  location_ = {location_start, location_end - location_start};
  const std::size_t rest = location_end + 1;
  const std::size_t last = all.rfind(L'/');
  if (last >= rest) section_ = {rest, last - rest};
  const std::size_t key_start = last >= rest ? last + 1 : rest;
  key_ = {key_start, all.size() - key_start};
}

PropertyPath::PropertyPath(const wchar_t* text, std::size_t length)
    : PropertyPathBase(text, length),
      store_type_([this] {
        const std::wstring_view scheme = Scheme();
        return StoreTypeFromScheme(scheme.data(), scheme.size());
      }()) {}

PropertyPath::PropertyPath(const std::wstring& text) : PropertyPath(text.c_str(), text.size()) {}

std::int32_t StoreTypeFromScheme(const wchar_t* scheme, std::size_t length) {
  const std::wstring_view text = scheme ? std::wstring_view(scheme, length) : std::wstring_view();
  for (const scheme_word& entry : k_schemes) {
    if (entry.word == text) return entry.store;
  }
  log::Warning(log::LogSite("settings", "5C0E7A21", __LINE__), L"using unknown schema {}", std::wstring(text));
  return UnknownStore;
}

}  // namespace plx::settings
