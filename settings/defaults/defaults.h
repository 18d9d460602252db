// The defaults of the settings module: fills the defaults map once from the framework's own table
// (framework_defaults.inc), the product plug-in's list and one last framework entry, adds and removes
// defaults at run time, and answers the typed default queries. A query that finds no usable default logs
// one debug line per path, however often it is asked.
//
// Threading: any thread. The map has its own lock; the set of reported paths has another. The filler runs
// in the module's constructor, before other threads can reach the module.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_set>

#include "framework/settings/property_path.h"
#include "settings/config/product_plugin_record.h"
#include "settings/lite/defaults_map.h"
#include "settings/values/value.h"

namespace plx::settings {

class Defaults {
 public:
  // Told of every default added at run time (before it is stored), so a cache can take it.
  using DefaultAdded = std::function<void(const PropertyPath&, const settings_lite::Value&)>;
  using DefaultsBuilder = std::shared_ptr<ProductDefaults>& (*)(std::shared_ptr<ProductDefaults>& defaults);

  Defaults(DefaultsMap& map, DefaultAdded default_added = nullptr);

  // The framework's rows, then the builder's list (when there is a builder), then the last framework
  // default. A default whose path has one already is logged and skipped: the first stays. A builder that
  // throws is logged; the module then runs without product defaults.
  void FillFrameworkDefaults(DefaultsBuilder builder);
  // property_error -1 "attempted to add a default twice" when the path has a default (nothing changes).
  void AddFrameworkDefault(const PropertyPath& path, const settings_lite::Value& value);
  // 0 for a new default, 183 when it replaced one.
  std::int32_t AddDefault(const PropertyPath& path, const settings_lite::Value& value);
  // 0, or 1168 when the path had no default.
  std::int32_t RemoveDefault(const PropertyPath& path);

  bool TryGetDefaultInt32(const PropertyPath& path, std::int32_t& value);
  bool TryGetDefaultInt64(const PropertyPath& path, std::int64_t& value);
  bool TryGetDefaultString(const PropertyPath& path, std::wstring& value);

 private:
  template <class T, class Convert>
  bool try_get(const PropertyPath& path, T& value, Convert convert);
  void report_missing(const PropertyPath& path);

  struct reported_hash {
    std::size_t operator()(const PropertyPath& path) const noexcept { return PathHash(path.Text()); }
  };
  struct reported_equal {
    bool operator()(const PropertyPath& a, const PropertyPath& b) const noexcept {
      return SameTextNoCase(a.Text(), b.Text()) && a.GetStoreType() == b.GetStoreType();
    }
  };

  DefaultsMap& map_;
  DefaultAdded default_added_;
  std::shared_mutex reported_lock_;
  std::unordered_set<PropertyPath, reported_hash, reported_equal> reported_;
};

// The number of rows of the framework's own table (without the last framework default).
std::size_t FrameworkDefaultRowCount();

}  // namespace plx::settings
