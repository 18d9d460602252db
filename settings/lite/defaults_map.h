// The defaults map: the built-in default of every property, keyed by the path's text after the owner's
// normaliser has brought it into its one stored form (compared without regard to ASCII letter case). A value
// found here carries the `isDefault` marker. What fills it is the settings module's defaults filler.
//
// Threading: any thread; one reader/writer lock (shared for lookups, exclusive for changes). The normaliser
// runs before the lock is taken.
#pragma once

#include <functional>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "framework/settings/property_path.h"
#include "settings/values/value.h"

namespace plx::settings {

class DefaultsMap {
 public:
  using Normalizer = std::function<settings_lite::PropertyPath(const settings_lite::PropertyPath&)>;

  DefaultsMap();

  void SetNormalizer(Normalizer normalizer) { normalize_ = std::move(normalizer); }
  // Inserts the default unless the path has one already; false (and no change) then.
  bool Insert(const settings_lite::PropertyPath& path, settings_lite::Value value);
  // Inserts or overwrites the default; true when there was one.
  bool Set(const settings_lite::PropertyPath& path, settings_lite::Value value);
  // True when a default was removed.
  bool Remove(const settings_lite::PropertyPath& path);
  std::optional<settings_lite::Value> Find(const settings_lite::PropertyPath& path) const;
  std::size_t Size() const;

 private:
  std::wstring key_of(const settings_lite::PropertyPath& path) const {
    return normalize_ ? normalize_(path).Text() : path.Text();
  }

  Normalizer normalize_;
  mutable std::shared_mutex lock_;
  std::unordered_map<std::wstring, settings_lite::Value, PathTextHash, PathTextEqual> values_;
};

}  // namespace plx::settings
