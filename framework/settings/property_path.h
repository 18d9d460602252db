// Settings property paths: texts of the form scheme "://" location "/" section "/" key, split once when the
// path is built, with the store type that the scheme selects. A section may itself hold "/": the key is the
// text after the last one. An unknown scheme gives store type 0 and one warning in the log; it never throws.
//
// Threading: a path is a value; StoreTypeFromScheme may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// The text of a path and its parts; a part whose separator is missing is empty.
class PropertyPathBase {
 public:
  PropertyPathBase(const wchar_t* text, std::size_t length);

  const std::wstring& Text() const { return text_; }
  std::wstring_view Scheme() const { return part(scheme_); }
  std::wstring_view Location() const { return part(location_); }
  std::wstring_view Section() const { return part(section_); }
  std::wstring_view Key() const { return part(key_); }

 private:
  struct range {
    std::size_t start = 0, length = 0;
  };
  std::wstring_view part(range r) const { return std::wstring_view(text_).substr(r.start, r.length); }

  std::wstring text_;
  range scheme_, location_, section_, key_;
};

class PropertyPath : public PropertyPathBase {
 public:
  PropertyPath(const wchar_t* text, std::size_t length);
  explicit PropertyPath(const std::wstring& text);

  std::int32_t GetStoreType() const { return store_type_; }

 private:
  std::int32_t store_type_ = UnknownStore;
};

// Exact, case-sensitive comparison with the scheme words; 0 (and a warning) for any other text.
std::int32_t StoreTypeFromScheme(const wchar_t* scheme, std::size_t length);

}  // namespace plx::settings
