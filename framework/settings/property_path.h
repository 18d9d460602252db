// Settings property paths: texts of the form scheme "://" location "/" section "/" key, split once when the
// path is built, with the store type that the scheme selects. A section may itself hold "/": the key is the
// text after the last one. An unknown scheme gives store type 0 and one warning in the log; it never throws.
//
// The parts are kept as offsets into the path's own text, so copies and moves always describe their own
// text. Texts compare without regard to ASCII letter case; schemes are recognised case-sensitively.
//
// Threading: a path is a value (one thread at a time per object); the free functions may be called from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/core.h>
#include <fmt/xchar.h>

namespace plx::settings {

enum StoreType : std::int32_t {
  UnknownStore = 0,
  ConfigurationStore = 1,  // INI files of the data folder
  DefinitionStore = 2,     // ".def" files
  RegistryStore = 3,
  IniFileStore = 4,
  MemoryStore = 5,
  ResourceConfigurationStore = 6,
};

enum PredefinedLocation : std::int32_t {
  SettingsLocation = 0,
  ServersLocation = 1,
  ConfigLocation = 2,
  LocalMachineLocation = 3,
  CurrentUserLocation = 4,
  ResourceConfigurationLocation = 5,
};

}  // namespace plx::settings

namespace plx::settings_lite {

// The text of a path and its parts; a part whose separator is missing is empty.
class PropertyPath {
 public:
  PropertyPath() = default;
  PropertyPath(const wchar_t* text, std::size_t length);
  explicit PropertyPath(const std::wstring& text) : PropertyPath(text.data(), text.size()) {}
  // Composes scheme "://" location ["/" section ["/" key]]; see Compose.
  PropertyPath(std::wstring_view scheme, std::wstring_view location, std::wstring_view section,
               std::wstring_view key);

  const std::wstring& Text() const { return text_; }
  std::wstring_view Scheme() const { return part(scheme_); }
  std::wstring_view Location() const { return part(location_); }
  std::wstring_view Section() const { return part(section_); }
  std::wstring_view Key() const { return part(key_); }
  bool Flag() const { return flag_; }

  // Replace one part and compose the text anew from the four parts.
  void SetScheme(std::wstring_view scheme);
  void SetLocation(std::wstring_view location);
  void SetSection(std::wstring_view section);

  // The whole texts, without regard to ASCII letter case.
  bool operator==(const PropertyPath& other) const;
  // Every part that is non-empty in `pattern` equals this path's part without regard to ASCII case.
  bool Matches(const PropertyPath& pattern) const;

 protected:
  void parse(const wchar_t* text, std::size_t length);
  void compose(std::wstring_view scheme, std::wstring_view location, std::wstring_view section,
               std::wstring_view key);

 private:
  struct range {
    std::size_t start = 0, length = 0;
  };
  std::wstring_view part(range r) const { return std::wstring_view(text_).substr(r.start, r.length); }

  std::wstring text_;
  range scheme_, location_, section_, key_;
  bool flag_ = true;
};

}  // namespace plx::settings_lite

namespace plx::settings {

using PropertyPathBase = settings_lite::PropertyPath;

class PropertyPath : public settings_lite::PropertyPath {
 public:
  PropertyPath() = default;
  PropertyPath(const wchar_t* text, std::size_t length);
  explicit PropertyPath(const std::wstring& text);
  explicit PropertyPath(const wchar_t* text);
  PropertyPath(PredefinedLocation location, std::wstring_view section, std::wstring_view key);

  // Parses a NUL-terminated text in place of the current one.
  PropertyPath& Assign(const wchar_t* text);

  std::int32_t GetStoreType() const { return type_; }
  StoreType Type() const { return static_cast<StoreType>(type_); }
  void SetStoreType(std::int32_t type) { type_ = type; }

  // A copy of the text; property_error 4317 "Path is not valid: {}" when the type is 0, the location is
  // empty, or the section is empty while the key is not.
  std::wstring ValidText() const;
  // property_error 87 for an unknown store, an empty location or section, or a CR or LF in the text.
  void Validate() const;
  // property_error 87 when the section is still one of the wildcard sections.
  void CheckNoWildcards() const;

  // This path is the pattern: its store type (when not 0) must equal the other's, then its non-empty
  // location, section and key must equal the other's without regard to ASCII case.
  bool Matches(const PropertyPath& other) const;
  // `pattern` must pass ValidText; true when both types are equal and the pattern's non-empty key, location
  // and section equal this path's.
  bool IsWithin(const PropertyPath& pattern) const;

  // Rewrites the brand's obsolete location and scheme words with a warning and a diagnostic report each.
  void WarnObsoletePath();

 private:
  std::int32_t type_ = UnknownStore;
};

PropertyPath MakePropertyPath(std::int32_t type, std::wstring_view location, std::wstring_view section,
                              std::wstring_view key);
// Parses the text and rewrites obsolete names (WarnObsoletePath).
PropertyPath DoradPropertyPath(const wchar_t* text);
PropertyPath DoradPropertyPath(const std::wstring& text);

// Exact, case-sensitive comparison with the scheme words; 0 (and a warning) for any other text.
std::int32_t StoreTypeFromScheme(const wchar_t* scheme, std::size_t length);
// property_error 13 "Store type is unknown" outside 1 to 6.
std::wstring_view SchemeFromStoreType(std::int32_t type);
// error 50 "Unknown predefined location" outside 0 to 4.
std::wstring_view PredefinedLocationName(std::int32_t location);
// error 50 "Unknown predefined store" outside 0 to 5.
std::int32_t StoreTypeFromPredefinedLocation(std::int32_t location);

// Reports (a warning and a diagnostic report) an obsolete path used by `operation`; changes nothing.
void WarnIfObsoletePath(const PropertyPath& path, std::string_view operation);
// The same for a change registration: "<operation> invoked with obsolete path "<text>"".
void WarnIfObsoleteRegistration(const PropertyPath& path, std::string_view operation);

// 32-bit FNV-1a over the UTF-16 units with ASCII lower-case letters folded: texts differing only in ASCII
// letter case hash alike.
std::uint32_t PathHash(std::wstring_view text) noexcept;
// Equal lengths and equal units after folding ASCII letters.
bool SameTextNoCase(std::wstring_view a, std::wstring_view b) noexcept;

// Hash and equality of texts for unordered maps keyed without regard to ASCII letter case.
struct PathTextHash {
  using is_transparent = void;
  std::size_t operator()(std::wstring_view text) const noexcept { return PathHash(text); }
};
struct PathTextEqual {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const noexcept { return SameTextNoCase(a, b); }
};

}  // namespace plx::settings

// A path in `{}` placeholders is its text.
template <>
struct fmt::formatter<plx::settings_lite::PropertyPath, wchar_t> : fmt::formatter<std::wstring_view, wchar_t> {
  template <class Context>
  auto format(const plx::settings_lite::PropertyPath& path, Context& context) const {
    return fmt::formatter<std::wstring_view, wchar_t>::format(path.Text(), context);
  }
};
template <>
struct fmt::formatter<plx::settings::PropertyPath, wchar_t> : fmt::formatter<plx::settings_lite::PropertyPath, wchar_t> {
};
