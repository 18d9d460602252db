// The built-in defaults of properties, by path text (compared without regard to ASCII letter case), looked
// up after the path has been normalised by the owner's normaliser. A value found here carries the
// `isDefault` marker. This holds only the lookup; the framework's own list of defaults is filled elsewhere.
//
// Threading: any thread; one reader/writer lock.
#pragma once

#include <functional>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "framework/settings/property_path.h"
#include "settings/values/value.h"

namespace plx::settings_lite {

class PropertyDefaults {
 public:
  using Normalizer = std::function<PropertyPath(const PropertyPath&)>;

  void SetNormalizer(Normalizer normalizer) { normalize_ = std::move(normalizer); }
  // Replaces an earlier default of the same (normalised) path; true when there was one.
  bool Set(const PropertyPath& path, Value value);
  std::optional<Value> Find(const PropertyPath& path) const;

 private:
  std::wstring key_of(const PropertyPath& path) const { return normalize_ ? normalize_(path).Text() : path.Text(); }

  Normalizer normalize_;
  mutable std::shared_mutex lock_;
  std::unordered_map<std::wstring, Value, settings::PathTextHash, settings::PathTextEqual> values_;
};

}  // namespace plx::settings_lite
