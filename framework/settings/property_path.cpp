#include "framework/settings/property_path.h"

#include <algorithm>

#include "framework/exceptions/exceptions.h"

namespace plx::settings_lite {

namespace {

constexpr std::wstring_view k_scheme_separator = L"://";

}  // namespace

PropertyPath::PropertyPath(const wchar_t* text, std::size_t length) { parse(text, length); }

PropertyPath::PropertyPath(std::wstring_view scheme, std::wstring_view location, std::wstring_view section,
                           std::wstring_view key) {
  compose(scheme, location, section, key);
}

void PropertyPath::parse(const wchar_t* text, std::size_t length) {
  text_ = text ? std::wstring(text, length) : std::wstring();
  scheme_ = location_ = section_ = key_ = {};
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
  if (last < rest) {
    section_ = {rest, all.size() - rest};
    return;
  }
  section_ = {rest, last - rest};
  key_ = {last + 1, all.size() - last - 1};
}

void PropertyPath::compose(std::wstring_view scheme, std::wstring_view location, std::wstring_view section,
                           std::wstring_view key) {
  // The parts may point into the text being replaced.
  std::wstring text;
  text.reserve(scheme.size() + location.size() + section.size() + key.size() + 5);
  text.append(scheme).append(k_scheme_separator).append(location);
  if (!location.empty() && !section.empty()) {
    text.append(1, L'/').append(section);
    // A section holding "/" keeps a trailing "/" for an empty key, so that parsing gives the same parts.
    if (!key.empty() || section.find(L'/') != std::wstring_view::npos) text.append(1, L'/').append(key);
  }
  const std::size_t s = scheme.size(), l = location.size(), c = section.size();
  text_ = std::move(text);
  const std::size_t size = text_.size();
  const auto clamped = [size](std::size_t start, std::size_t length) {
    start = std::min(start, size);
    return range{start, std::min(length, size - start)};
  };
  scheme_ = clamped(0, s);
  location_ = clamped(s + 3, l);
  section_ = clamped(s + 3 + l + 1, c);
  key_ = clamped(s + 3 + l + 1 + c + 1, size);
}

void PropertyPath::SetScheme(std::wstring_view scheme) {
  const std::wstring location(Location()), section(Section()), key(Key());
  compose(std::wstring(scheme), location, section, key);
}

void PropertyPath::SetLocation(std::wstring_view location) {
  const std::wstring scheme(Scheme()), section(Section()), key(Key());
  compose(scheme, std::wstring(location), section, key);
}

void PropertyPath::SetSection(std::wstring_view section) {
  const std::wstring scheme(Scheme()), location(Location()), key(Key());
  compose(scheme, location, std::wstring(section), key);
}

bool PropertyPath::operator==(const PropertyPath& other) const {
  return settings::SameTextNoCase(text_, other.text_);
}

bool PropertyPath::Matches(const PropertyPath& pattern) const {
  const auto same = [](std::wstring_view wanted, std::wstring_view actual) {
    return wanted.empty() || settings::SameTextNoCase(wanted, actual);
  };
  return same(pattern.Scheme(), Scheme()) && same(pattern.Location(), Location()) &&
         same(pattern.Section(), Section()) && same(pattern.Key(), Key());
}

}  // namespace plx::settings_lite

namespace plx::settings {

PropertyPath::PropertyPath(const wchar_t* text, std::size_t length) : settings_lite::PropertyPath(text, length) {
  // Without "://" the whole text is the scheme, as parsing gives it.
  const std::wstring_view scheme = Scheme();
  type_ = StoreTypeFromScheme(scheme.data(), scheme.size());
}

PropertyPath::PropertyPath(const std::wstring& text) : PropertyPath(text.c_str(), text.size()) {}

PropertyPath::PropertyPath(const wchar_t* text)
    : PropertyPath(text ? text : L"", text ? std::wstring_view(text).size() : 0) {}

PropertyPath::PropertyPath(PredefinedLocation location, std::wstring_view section, std::wstring_view key)
    : settings_lite::PropertyPath(SchemeFromStoreType(StoreTypeFromPredefinedLocation(location)),
                                  PredefinedLocationName(location), section, key),
      type_(StoreTypeFromPredefinedLocation(location)) {}

PropertyPath& PropertyPath::Assign(const wchar_t* text) {
  *this = PropertyPath(text);
  return *this;
}

bool PropertyPath::Matches(const PropertyPath& other) const {
  if (type_ != UnknownStore && type_ != other.type_) return false;
  const auto same = [](std::wstring_view wanted, std::wstring_view actual) {
    return wanted.empty() || SameTextNoCase(wanted, actual);
  };
  return same(Location(), other.Location()) && same(Section(), other.Section()) && same(Key(), other.Key());
}

bool PropertyPath::IsWithin(const PropertyPath& pattern) const {
  pattern.ValidText();
  if (type_ != pattern.type_) return false;
  const auto same = [](std::wstring_view wanted, std::wstring_view actual) {
    return wanted.empty() || SameTextNoCase(wanted, actual);
  };
  return same(pattern.Key(), Key()) && same(pattern.Location(), Location()) && same(pattern.Section(), Section());
}

PropertyPath MakePropertyPath(std::int32_t type, std::wstring_view location, std::wstring_view section,
                              std::wstring_view key) {
  PropertyPath path;
  static_cast<settings_lite::PropertyPath&>(path) =
      settings_lite::PropertyPath(SchemeFromStoreType(type), location, section, key);
  path.SetStoreType(type);
  return path;
}

PropertyPath DoradPropertyPath(const wchar_t* text) {
  PropertyPath path(text);
  path.WarnObsoletePath();
  return path;
}

PropertyPath DoradPropertyPath(const std::wstring& text) {
  PropertyPath path(text);
  path.WarnObsoletePath();
  return path;
}

}  // namespace plx::settings
