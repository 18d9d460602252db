#include "settings/store_paths/store_paths.h"

#include <array>

#include "base/ini/ini_section.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "framework/strings/conversions.h"
#include "settings/accessors/map_accessor.h"
#include "settings/ini_store/ini_accessor.h"
#include "settings/registry_store/registry_accessor.h"
#include "settings/store_paths/registry_locations.h"
#include "settings/store_paths/settings_ini_name.h"

namespace plx::settings {

namespace {

constexpr std::wstring_view k_disabled = L":none:\\";

bool disabled(std::wstring_view path) { return path.starts_with(k_disabled); }

// The location key of (type, location): its path text up to the end of the location.
std::wstring location_key(std::int32_t type, std::wstring_view location) {
  return MakePropertyPath(type, location, L"", L"").Text();
}

std::wstring location_key(const PropertyPath& path) {
  return std::wstring(path.Scheme()) + L"://" + std::wstring(path.Location());
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The subkey of a registry data folder joined with a location, with one separator between them.
std::wstring join_subkey(std::wstring subkey, std::wstring_view location) {
  if (location.empty()) return subkey;
  if (!subkey.empty()) {
    const bool ends = is_separator(subkey.back()), starts = is_separator(location.front());
    if (!ends && !starts) subkey.push_back(L'\\');
    if (ends && starts) location.remove_prefix(1);
  }
  subkey.append(location);
  return subkey;
}

// The file name after the folder with its extension (the text from its last dot, unless the name begins
// with it) replaced by `extension`.
std::wstring with_extension(std::wstring path, std::wstring_view extension) {
  const std::size_t name = path.find_last_of(L"\\/");
  const std::size_t start = name == std::wstring::npos ? 0 : name + 1;
  const std::size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && dot > start) path.erase(dot);
  path.append(1, L'.').append(extension);
  return path;
}

bool is_device_name(std::wstring_view location) {
  std::wstring_view stem = location.substr(0, location.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  static constexpr std::array<std::wstring_view, 6> names = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const std::wstring_view name : names) {
    if (SameTextNoCase(stem, name)) return true;
  }
  if (stem.size() == 4 && (SameTextNoCase(stem.substr(0, 3), L"COM") || SameTextNoCase(stem.substr(0, 3), L"LPT"))) {
    return stem[3] >= L'1' && stem[3] <= L'9';
  }
  return false;
}

std::shared_ptr<settings_accessor::AccessorBase> accessor_for_store_path(std::wstring_view path) {
  if (IsRegistryPath(path)) {
    const RegistryPath where = ParseRegistryPath(path);
    return std::make_shared<settings_accessor::RegistryAccessor>(where.hive, where.subkey);
  }
  return std::make_shared<settings_accessor::IniAccessor>(3, path);
}

std::shared_ptr<settings_accessor::AccessorBase> registry_location_accessor(std::wstring_view location) {
  // The key first: an unknown location fails at the hive.
  const std::wstring key = RegistryKeyFromLocation(location);
  return std::make_shared<settings_accessor::RegistryAccessor>(RegistryHiveFromLocation(location), key);
}

}  // namespace

std::wstring JoinStorePath(std::wstring_view folder, std::wstring_view name) {
  if (!name.empty() && name.back() == L'\\') name.remove_suffix(1);
  std::wstring path(folder);
  if (!path.empty() && path.back() != L'\\') path.push_back(L'\\');
  path.append(name);
  return path;
}

std::wstring WithTrailingBackslash(std::wstring_view folder) {
  std::wstring path(folder);
  if (!path.empty() && path.back() != L'\\') path.push_back(L'\\');
  return path;
}

bool IsRegistryPath(std::wstring_view text) { return text.size() >= 5 && SameTextNoCase(text.substr(0, 5), L"HKEY_"); }

void CheckStoreLocation(std::wstring_view location) {
  if (location.find_first_of(L"\\/:") != std::wstring_view::npos || location == L"." || location == L".." ||
      is_device_name(location)) {
    throw exceptions::property_error(4317, ("Path is not valid: " + strings::ToUtf8(std::wstring(location))).c_str());
  }
}

std::wstring LocationFilePath(std::wstring_view folder, std::wstring_view location, std::wstring_view extension) {
  CheckStoreLocation(location);
  return with_extension(JoinStorePath(folder, location), extension);
}

settings_lite::AccessorCreator iniAccessorCreator(std::wstring folder, std::wstring extension) {
  return [folder = std::move(folder), extension = std::move(extension)](std::wstring_view location) {
    return std::make_shared<settings_accessor::IniAccessor>(3, LocationFilePath(folder, location, extension));
  };
}

// The signed server list: read only, answering only from bytes whose signature holds (mode 2, the text file
// signed in place), parsed as they were checked.
std::shared_ptr<settings_accessor::AccessorBase> signed_servers_accessor(std::wstring_view path) {
  return std::make_shared<settings_accessor::IniAccessor>(
      settings_accessor::ReadAccess, path, [](const std::vector<std::uint8_t>& bytes) {
        return root::DSA_MemoryVerify(bytes.data(), static_cast<DWORD>(bytes.size()), 2);
      });
}

bool is_servers_location(std::int32_t type, std::wstring_view location) {
  return type == DefinitionStore && ini::same_name(location, L"servers");
}

// The definition stores, "servers" among them when no store path names it.
settings_lite::AccessorCreator definitionAccessorCreator(std::wstring folder) {
  auto plain = iniAccessorCreator(folder, L"def");
  return [folder = std::move(folder), plain = std::move(plain)](
             std::wstring_view location) -> std::shared_ptr<settings_accessor::AccessorBase> {
    if (!is_servers_location(DefinitionStore, location)) return plain(location);
    return signed_servers_accessor(JoinStorePath(folder, L"servers.def"));
  };
}

DoradStorePaths::DoradStorePaths(settings_lite::SettingsLite& lite, std::wstring_view data_folder,
                                 std::wstring_view definitions_folder, const ProductStorageFactory& product_storage,
                                 std::function<void(const PropertyPath&)> erase_cached)
    : data_folder_(IsRegistryPath(data_folder) ? std::wstring(data_folder) : WithTrailingBackslash(data_folder)),
      definitions_folder_(WithTrailingBackslash(definitions_folder)),
      settings_ini_name_(GetSettingsIniName()),
      lite_(lite),
      erase_cached_(std::move(erase_cached)) {
  settings_store_path_ = JoinStorePath(data_folder_, IsRegistryPath(data_folder_) ? L"settings" : settings_ini_name_);
  if (product_storage) product_storage_ = product_storage(lite_);
  {
    const std::unique_lock<std::shared_mutex> guard(sources_lock_);
    config_sources_.push_back(MakePropertyPath(DefinitionStore, L"config", L"", L""));
  }
  InitialiseSettingsLiteStorage();
}

DoradStorePaths::~DoradStorePaths() = default;

void DoradStorePaths::InitialiseSettingsLiteStorage() {
  lite_.AddSchemeAlias(L"pxcfg", L"zirazozu");
  lite_.AddSchemeAlias(L"pxdef", L"plioxdef");
  lite_.AddLocationAlias(L"pxcfg", L"rider5", L"settings");
  lite_.SetGenericAccessor(L"registry", [](std::wstring_view location) {
    auto accessor = registry_location_accessor(location);
    accessor->DisableMonitoring();
    return accessor;
  });
  lite_.SetGenericAccessor(L"mem", [](std::wstring_view) { return std::make_shared<settings_accessor::MapAccessor>(); });
  lite_.SetGenericAccessor(L"ini", [](std::wstring_view location) {
    const std::string path = DecodeBase64Url(location);
    auto accessor = std::make_shared<settings_accessor::IniAccessor>(3, strings::FromUtf8(path.data(), path.size()));
    accessor->DisableNotifications();
    return accessor;
  });
  if (product_storage_) {
    product_storage_->RefreshPredefined(data_folder_, definitions_folder_);
  } else {
    if (data_folder_ != k_disabled) {
      AddStorePath(ConfigurationStore, L"settings", settings_store_path_);
      if (IsRegistryPath(data_folder_)) {
        lite_.SetGenericAccessor(L"pxcfg", [folder = data_folder_](std::wstring_view location) {
          const RegistryPath where = ParseRegistryPath(folder);
          return std::make_shared<settings_accessor::RegistryAccessor>(where.hive, join_subkey(where.subkey, location));
        });
      } else {
        lite_.SetGenericAccessor(L"pxcfg", iniAccessorCreator(data_folder_, L"ini"));
      }
    }
    if (definitions_folder_ != k_disabled) {
      AddStorePath(DefinitionStore, L"servers", ServersDefPath());
      lite_.SetGenericAccessor(L"pxdef", definitionAccessorCreator(definitions_folder_));
    }
  }
  RebuildConfigAggregate();
}

std::wstring DoradStorePaths::ServersDefPath() const { return JoinStorePath(definitions_folder_, L"servers.def"); }

std::wstring DoradStorePaths::ConfigDefPath() const { return JoinStorePath(definitions_folder_, L"config.def"); }

std::wstring DoradStorePaths::ResolveStorePath(const PropertyPath& path) const {
  if (product_storage_) {
    if (auto found = product_storage_->FindPredefinedPath(path)) return *found;
  }
  {
    const std::shared_lock<std::shared_mutex> guard(table_lock_);
    const auto found = store_paths_.find(location_key(path));
    if (found != store_paths_.end()) return found->second;
  }
  const std::wstring location(path.Location());
  switch (path.GetStoreType()) {
    case ConfigurationStore:
      if (!IsRegistryPath(data_folder_)) CheckStoreLocation(location);
      return data_folder_ + location + L".ini";
    case DefinitionStore:
      if (location == L"config") return ConfigDefPath();
      CheckStoreLocation(location);
      return definitions_folder_ + location + L".def";
    case RegistryStore:
    case MemoryStore:
      return location;
    default:
      throw exceptions::property_error(13, "Property path points to an invalid location");
  }
}

bool DoradStorePaths::IsConfigSource(std::int32_t type, std::wstring_view location) const {
  const std::shared_lock<std::shared_mutex> guard(sources_lock_);
  for (const PropertyPath& source : config_sources_) {
    if (source.GetStoreType() == type && source.Location() == location) return true;
  }
  return false;
}

void DoradStorePaths::AddStorePath(std::int32_t type, std::wstring_view location, std::wstring_view store_path) {
  const std::wstring key = location_key(type, location);
  {
    const std::unique_lock<std::shared_mutex> guard(table_lock_);
    const auto found = store_paths_.find(key);
    if (found != store_paths_.end() && SameTextNoCase(found->second, store_path)) return;
    store_paths_.insert_or_assign(key, std::wstring(store_path));
  }
  lite_.AddLocationStorage(SchemeFromStoreType(type), location,
                           is_servers_location(type, location) ? signed_servers_accessor(store_path)
                                                               : accessor_for_store_path(store_path));
  if (IsConfigSource(type, location)) RebuildConfigAggregate();
}

bool DoradStorePaths::RemoveStorePath(std::int32_t type, std::wstring_view location) {
  const std::wstring key = location_key(type, location);
  {
    const std::unique_lock<std::shared_mutex> guard(table_lock_);
    if (store_paths_.erase(key) == 0) return false;
  }
  lite_.RemoveLocationStorage(SchemeFromStoreType(type), location);
  if (erase_cached_) erase_cached_(MakePropertyPath(type, location, L"", L""));
  if (IsConfigSource(type, location)) RebuildConfigAggregate();
  return true;
}

std::shared_ptr<settings_accessor::AccessorBase> DoradStorePaths::CreateAccessor(std::int32_t type,
                                                                                std::wstring_view location) const {
  switch (type) {
    case ConfigurationStore:
    case DefinitionStore: {
      const PropertyPath path = MakePropertyPath(type, location, L"", L"");
      const std::wstring store = ResolveStorePath(path);
      if (disabled(store)) {
        throw property_store_disabled(("Store path is disabled for " + strings::ToUtf8(path.Text())).c_str());
      }
      return std::make_shared<settings_accessor::IniAccessor>(3, store);
    }
    case RegistryStore:
      return registry_location_accessor(location);
    case MemoryStore:
      return std::make_shared<settings_accessor::MapAccessor>();
    default:
      throw exceptions::property_error(87, "Invalid store specified");
  }
}

void DoradStorePaths::RebuildConfigAggregate() {
  const std::lock_guard<std::mutex> rebuilding(rebuild_lock_);
  auto aggregate = std::make_shared<settings_accessor::aggregating_accessor>();
  {
    const std::shared_lock<std::shared_mutex> guard(sources_lock_);
    std::wstring descriptions;
    for (const PropertyPath& source : config_sources_) {
      std::shared_ptr<settings_accessor::AccessorBase> member;
      try {
        member = CreateAccessor(source.GetStoreType(), source.Location());
      } catch (const property_store_disabled&) {
        continue;
      }
      aggregate->AddAccessor(std::move(member));
      std::wstring description = std::wstring(source.Scheme()) + L"://" + std::wstring(source.Location());
      try {
        description += L" (" + ResolveStorePath(source) + L")";
      } catch (const std::exception&) {
      }
      if (!descriptions.empty()) descriptions += L", ";
      descriptions += description;
    }
    log::Debug(log::LogSite("settings", "3D7E51A0", __LINE__), L"Aggregating accessor for {}://{} from: {}",
               std::wstring(L"pxdef"), std::wstring(L"config"), descriptions);
  }
  lite_.AddLocationStorage(L"pxdef", L"config", aggregate);
  if (config_aggregate_) settings_accessor::aggregating_accessor::Resynchronize(*aggregate, *config_aggregate_);
  config_aggregate_ = std::move(aggregate);
}

void DoradStorePaths::EditConfigSources(const std::function<void(std::vector<ConfigSource>&)>& edit) {
  {
    const std::unique_lock<std::shared_mutex> guard(sources_lock_);
    std::vector<ConfigSource> sources;
    for (const PropertyPath& source : config_sources_) {
      sources.push_back({source.GetStoreType(), std::wstring(source.Location())});
    }
    edit(sources);
    std::vector<PropertyPath> rebuilt;
    for (const ConfigSource& source : sources) rebuilt.push_back(MakePropertyPath(source.type, source.location, L"", L""));
    config_sources_ = std::move(rebuilt);
  }
  RebuildConfigAggregate();
}

void DoradStorePaths::SetFallbackLocation(std::int32_t type, std::wstring_view location) {
  fallback_ = MakePropertyPath(type, location, L"", L"");
}

PropertyPath DoradStorePaths::GetFallbackLocation() const { return fallback_ ? *fallback_ : PropertyPath(); }

}  // namespace plx::settings
