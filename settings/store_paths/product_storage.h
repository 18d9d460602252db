// What the store paths need of the product settings plug-in: the product's own store table and the set-up
// of its stores, which replace the fixed stores of the configuration and definition schemes.
//
// Threading: called by the store paths, from the thread that builds or uses them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/settings/property_path.h"

namespace plx::settings_lite {
class SettingsLite;
}

namespace plx::settings {

class IProductStorage {
 public:
  virtual ~IProductStorage() = default;
  // The path the product registered for the path's scheme and location, or nothing.
  virtual std::optional<std::wstring> FindPredefinedPath(const PropertyPath& path) = 0;
  // Sets up the product's predefined stores and accessor creators for these folders; a repeated call sets
  // up again only what changed.
  virtual void RefreshPredefined(std::wstring_view data_folder, std::wstring_view definitions_folder) = 0;
};

// The plug-in's product storage factory: the product's storage for these storages, or none.
using ProductStorageFactory = std::function<std::unique_ptr<IProductStorage>(settings_lite::SettingsLite&)>;

}  // namespace plx::settings
