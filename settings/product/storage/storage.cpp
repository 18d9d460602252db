#include "settings/product/storage/storage.h"

#include <memory>

#include "base/environment/os_version.h"
#include "base/files/folders/folders.h"
#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_section.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "products/identity/this_product.h"
#include "settings/ini_store/ini_accessor.h"
#include "settings/product/storage/reg_from_ini_accessor.h"
#include "settings/product/storage/use_registry.h"
#include "settings/product_paths/product_paths.h"
#include "settings/registry_store/registry_accessor.h"
#include "settings/store_paths/registry_locations.h"
#include "settings/store_paths/settings_ini_name.h"
#include "settings/store_paths/store_paths.h"

namespace plx::projects::settings_av {

namespace {

using settings::ConfigurationStore;
using settings::DefinitionStore;
using settings::ResourceConfigurationStore;

constexpr std::wstring_view k_disabled = L":none:\\";

log::LogSite site(int line) { return log::LogSite("settings_av", "14823BAD", line); }

std::wstring store_key(std::int32_t scheme, std::wstring_view location) {
  return std::wstring(settings::SchemeFromStoreType(scheme)) + L"://" + std::wstring(location);
}

std::shared_ptr<settings_accessor::AccessorBase> registry_accessor(const std::wstring& registry_path) {
  const settings::RegistryPath where = settings::ParseRegistryPath(registry_path);
  return std::make_shared<settings_accessor::RegistryAccessor>(where.hive, where.subkey);
}

// The native Program Files folder, the company's folder and the short product name; once per process.
const std::wstring& default_program_folder() {
  static const std::wstring folder = [] {
    std::wstring path = files::get_program_files_folder(environment::os_version::get_native_platform());
    files::AppendPathPart(path, branding::GetThisProduct().company_name);
    files::AppendPathPart(path, branding::GetThisShortProductName());
    return path;
  }();
  return folder;
}

std::wstring program_folder() {
  try {
    return ProductX86ProgramFolder();
  } catch (const exceptions::error& error) {
    if (error.code() != 192) throw;
    log::Warning(site(__LINE__), "Program directory cannot be read, will use default as fallback");
    return default_program_folder();
  }
}

// The creator of every other `pxcfg` location of the data folder. A registry data folder is served from
// the registry whatever UseRegistry answers: an INI accessor on a registry path's text would be a file of
// that name.
settings_lite::AccessorCreator config_creator(const std::wstring& data_folder, bool use_registry) {
  if (settings::IsRegistryPath(data_folder)) {
    return [data_folder](std::wstring_view location) { return registry_accessor(JoinFolderAndName(data_folder, location)); };
  }
  if (use_registry) {
    return [data_folder](std::wstring_view location) -> std::shared_ptr<settings_accessor::AccessorBase> {
      return std::make_shared<RegFromIniAccessor>(HKEY_LOCAL_MACHINE, LocationProductKey(location),
                                                  settings::LocationFilePath(data_folder, location, L"ini"));
    };
  }
  return settings::iniAccessorCreator(data_folder, L"ini");
}

}  // namespace

std::wstring JoinFolderAndName(std::wstring_view folder, std::wstring_view name) {
  std::wstring path(folder);
  files::AppendPathPart(path, name);
  return path;
}

std::wstring LocationProductKey(std::wstring_view location) {
  return ProductRegistrySubkeyFor(branding::GetThisProduct().product_id, L"av") + L"\\properties\\" +
         std::wstring(location);
}

Storage::Storage(settings_lite::SettingsLite& lite) : lite_(&lite), settings_ini_name_(GetSettingsIniName()) {}

std::optional<std::wstring> Storage::FindPredefinedPath(const settings::PropertyPath& path) {
  const auto found = predefined_paths_.find(std::wstring(path.Scheme()) + L"://" + std::wstring(path.Location()));
  if (found == predefined_paths_.end()) return std::nullopt;
  return found->second;
}

void Storage::AddPredefinedStore(const PredefinedStore& store) {
  const bool registry_folder = settings::IsRegistryPath(store.folder);
  const std::wstring path = JoinFolderAndName(store.folder, registry_folder ? std::wstring_view(store.location) : store.file_name);
  const std::wstring key = store_key(store.scheme, store.location);
  const auto found = predefined_paths_.find(key);
  if (found != predefined_paths_.end() && store.previous_use_registry == use_registry_ &&
      ini::same_name(found->second, path)) {
    return;
  }
  predefined_paths_.insert_or_assign(key, path);
  const std::wstring_view scheme = settings::SchemeFromStoreType(store.scheme);
  if (store.may_use_registry && store.scheme == ConfigurationStore) {
    if (registry_folder) {
      // Also when UseRegistry answers false: the folder names a key, never a file.
      lite_->AddLocationStorage(scheme, store.location, registry_accessor(path));
      return;
    }
    if (use_registry_) {
      lite_->AddLocationStorage(scheme, store.location,
                                std::make_shared<RegFromIniAccessor>(HKEY_LOCAL_MACHINE, LocationProductKey(store.location), path));
      return;
    }
    const std::wstring obsolete = path + L".obsolete";
    if (files::file_exists(obsolete)) files::move_file(obsolete, path, true, 1);
  }
  if (store.scheme == DefinitionStore && ini::same_name(store.location, L"servers")) {
    // The server list answers only from a file whose signature holds.
    lite_->AddLocationStorage(scheme, store.location, settings::signed_servers_accessor(path));
    return;
  }
  lite_->AddLocationStorage(scheme, store.location, std::make_shared<settings_accessor::IniAccessor>(store.access, path));
}

void Storage::RefreshPredefined(std::wstring_view data_folder, std::wstring_view definitions_folder) {
  const bool previous_use_registry = use_registry_;
  use_registry_ = ::plx::settings_av::UseRegistry();
  const std::wstring program = program_folder();
  const std::wstring definitions_of_program = JoinFolderAndName(program, L"defs");
  AddPredefinedStore({ConfigurationStore, L"plxdefs", definitions_of_program, L"plxdefs.ini"});
  AddPredefinedStore({ConfigurationStore, L"SecurityProductInformation", program, L"SecurityProductInformation.ini"});
  SetUpDataFolder(data_folder, previous_use_registry);
  SetUpDefinitionsFolder(definitions_folder);
  SetUpResources(definitions_folder);
}

void Storage::SetUpDataFolder(std::wstring_view data_folder, bool previous_use_registry) {
  if (data_folder == k_disabled) return;
  if (use_registry_ == previous_use_registry && data_folder == last_data_folder_) return;
  AddPredefinedStore({ConfigurationStore, L"settings", data_folder, settings_ini_name_, true, previous_use_registry});
  AddPredefinedStore({ConfigurationStore, L"boottimescan", ProductDataFolder(), L"boottimescan.ini"});
  lite_->SetGenericAccessor(L"pxcfg", config_creator(std::wstring(data_folder), use_registry_));
  last_data_folder_ = data_folder;
}

void Storage::SetUpDefinitionsFolder(std::wstring_view definitions_folder) {
  if (definitions_folder == k_disabled || definitions_folder == last_definitions_folder_) return;
  AddPredefinedStore({DefinitionStore, L"servers", definitions_folder, L"servers.def"});
  AddPredefinedStore({DefinitionStore, L"smbupd", definitions_folder, L"smbupd.def"});
  lite_->SetGenericAccessor(L"pxdef", settings::definitionAccessorCreator(std::wstring(definitions_folder)));
  last_definitions_folder_ = definitions_folder;
}

void Storage::SetUpResources(std::wstring_view definitions_folder) {
  std::wstring gui_root;
  try {
    gui_root = ProductProgramFolder();
  } catch (const exceptions::error&) {
    if (definitions_folder != k_disabled) gui_root = files::get_parent_directory(std::wstring(definitions_folder));
  }
  if (gui_root.empty()) return;
  const std::wstring resources = JoinFolderAndName(gui_root, L"gui_resources");
  if (resources == last_resources_folder_) return;
  AddPredefinedStore({ResourceConfigurationStore, L"resources", resources, L"resources.ini"});
  last_resources_folder_ = resources;
}

}  // namespace plx::projects::settings_av
