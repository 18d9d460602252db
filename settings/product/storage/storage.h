// The product's settings storage: where each predefined store of the product lives (an INI file, a ".def"
// file or the registry), the accessor that serves it and the creators that serve every other location of
// `pxcfg` and `pxdef`. When the product's settings live in the registry (UseRegistry), the stores of the
// data folder are registry keys below the product key's "properties", and their INI files move there once.
//
// Threading: RefreshPredefined runs on the thread that builds the settings module, before the module is
// used; FindPredefinedPath only reads. No lock of its own. The creators hold copies of their folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "settings/lite/settings_lite.h"
#include "settings/store_paths/product_storage.h"

namespace plx::projects::settings_av {

// One predefined store as Storage::AddPredefinedStore sets it up.
struct PredefinedStore {
  std::int32_t scheme = settings::UnknownStore;
  std::wstring location;
  std::wstring_view folder;     // folder of the file, or registry path of the parent key
  std::wstring_view file_name;  // name of the file in the folder
  bool may_use_registry = false;
  bool previous_use_registry = false;
  std::uint32_t access = 3;
};

// The folder, then the name, with exactly one separator between them.
std::wstring JoinFolderAndName(std::wstring_view folder, std::wstring_view name);

class Storage final : public settings::IProductStorage {
 public:
  explicit Storage(settings_lite::SettingsLite& lite);

  std::optional<std::wstring> FindPredefinedPath(const settings::PropertyPath& path) override;
  // Registry parser errors of a registry data folder and program-folder errors other than 192 propagate.
  void RefreshPredefined(std::wstring_view data_folder, std::wstring_view definitions_folder) override;
  void AddPredefinedStore(const PredefinedStore& store);

 private:
  void SetUpDataFolder(std::wstring_view data_folder, bool previous_use_registry);
  void SetUpDefinitionsFolder(std::wstring_view definitions_folder);
  void SetUpResources(std::wstring_view definitions_folder);

  bool use_registry_ = false;
  settings_lite::SettingsLite* lite_;
  std::unordered_map<std::wstring, std::wstring> predefined_paths_;
  std::wstring settings_ini_name_;
  std::wstring last_definitions_folder_;
  std::wstring last_data_folder_;
  std::wstring last_resources_folder_;
};

// The registry key of a location of the product's settings: the product key, "\properties\" and the
// location.
std::wstring LocationProductKey(std::wstring_view location);

}  // namespace plx::projects::settings_av
