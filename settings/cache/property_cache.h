// The property cache: the effective value of each property read locally, with where it came from. Entries
// are keyed by the normalised path (obsolete scheme and location names replaced by their targets), without
// regard to letter case, so a read through an alias and a change reported under the canonical path meet in
// one entry. An entry without a value records that the property has none anywhere.
//
// Threading: any thread. One reader/writer lock: Find is called with it held shared and Erase with it held
// exclusively by the caller; Put and Clear take it themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "framework/settings/property_path.h"
#include "settings/values/value.h"

namespace plx::settings {

// A lower number is a stronger source.
enum class ValueOrigin : std::int32_t {
  Constant = 1,  // the constant section of the fallback location
  Store = 2,     // the property's own store
  Fallback = 3,  // the plain section of the fallback location
  Default = 4,
  Missing = 5,
};

class PropertyCache {
 public:
  using Normalizer = std::function<settings_lite::PropertyPath(const settings_lite::PropertyPath&)>;

  struct Entry {
    std::optional<settings_lite::Value> value;
    ValueOrigin origin = ValueOrigin::Missing;
  };

  explicit PropertyCache(Normalizer normalizer = nullptr);

  std::shared_mutex& Lock() const { return lock_; }

  // Caller holds the lock shared.
  std::optional<Entry> Find(const settings_lite::PropertyPath& path) const;
  // Inserts the entry or overwrites value and origin.
  void Put(const settings_lite::PropertyPath& path, std::optional<settings_lite::Value> value, ValueOrigin origin);
  // Caller holds the lock exclusively. A path with a key removes its entry; one without a key (a section or
  // a whole location) removes every entry below it, at part boundaries.
  void Erase(const settings_lite::PropertyPath& path);
  void Clear();
  std::size_t Size() const;

 private:
  std::wstring key_of(const settings_lite::PropertyPath& path) const {
    return normalize_ ? normalize_(path).Text() : path.Text();
  }

  Normalizer normalize_;
  mutable std::shared_mutex lock_;
  std::unordered_map<std::wstring, Entry, PathTextHash, PathTextEqual> entries_;
};

}  // namespace plx::settings
