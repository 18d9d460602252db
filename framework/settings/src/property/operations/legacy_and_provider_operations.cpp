// The legacy INI-file operations, the provider operations, the default operations and the default query of
// ISettings.
#include <string>

#include "framework/settings/src/property/operations/guarded_call.h"
#include "framework/settings/src/property/settings_module.h"
#include "settings/store_paths/registry_locations.h"

namespace plx::settings {

namespace {

log::LogSite site(int line) { return log::LogSite("settings", "8E4C0105", line); }

constexpr const char* k_getting_provider = "Error getting provider property";
constexpr const char* k_setting_provider = "Error setting provider property";

}  // namespace

// 87 (as property_error) for a null argument; the first spelling of a file decides its location.
PropertyPath SettingsModule::legacy_ini_path(const wchar_t* ini, const wchar_t* section, const wchar_t* key) {
  require(ini);
  require(section);
  require(key);
  std::wstring location;
  {
    const std::lock_guard<std::mutex> guard(legacy_ini_lock_);
    auto found = legacy_ini_locations_.find(std::wstring_view(ini));
    if (found == legacy_ini_locations_.end()) found = legacy_ini_locations_.emplace(ini, EncodeBase64Url(ini)).first;
    location = found->second;
  }
  return MakePropertyPath(IniFileStore, location, section, key);
}

std::int32_t SettingsModule::GetIniPropertyBlob(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                Blob* value) {
  if (!ini || !section || !key || !value) return 87;
  return GetPropertyOrDefaultBlob(legacy_ini_path(ini, section, key), value);
}
std::int32_t SettingsModule::GetIniPropertyStringVector(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                        WStringList* value) {
  if (!ini || !section || !key || !value) return 87;
  return GetPropertyOrDefaultStringVector(legacy_ini_path(ini, section, key), value);
}
std::int32_t SettingsModule::GetIniPropertyString(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                  const wchar_t* default_value, std::wstring* value) {
  if (!ini || !section || !key || !default_value || !value) return 87;
  *value = default_value;
  return GetPropertyOrDefaultString(legacy_ini_path(ini, section, key), value);
}
std::int32_t SettingsModule::GetIniPropertyStringToBuffer(const wchar_t* ini, const wchar_t* section,
                                                          const wchar_t* key, const wchar_t* default_value,
                                                          wchar_t* buffer, std::size_t size) {
  if (!ini || !section || !key || !default_value || !buffer || size == 0) return 87;
  std::wstring text = default_value;
  const std::int32_t code = GetPropertyOrDefaultString(legacy_ini_path(ini, section, key), &text);
  CopyToBuffer(text, buffer, size);
  return code;
}
std::int32_t SettingsModule::GetIniPropertyInt64(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                 std::int64_t default_value, std::int64_t* value) {
  if (!ini || !section || !key || !value) return 87;
  *value = default_value;
  return GetPropertyOrDefaultInt64(legacy_ini_path(ini, section, key), value);
}
std::int32_t SettingsModule::GetIniPropertyInt32(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                 std::int32_t default_value, std::int32_t* value) {
  if (!ini || !section || !key || !value) return 87;
  *value = default_value;
  return GetPropertyOrDefaultInt32(legacy_ini_path(ini, section, key), value);
}

std::int32_t SettingsModule::SetIniPropertyBlob(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                const Blob& value) {
  if (!ini || !section || !key) return 87;
  return SetPropertyBlob(legacy_ini_path(ini, section, key), value);
}
std::int32_t SettingsModule::SetIniPropertyStringVector(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                        const WStringList& value) {
  if (!ini || !section || !key) return 87;
  return SetPropertyStringVector(legacy_ini_path(ini, section, key), value);
}
std::int32_t SettingsModule::SetIniPropertyString(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                  const std::wstring& value) {
  if (!ini || !section || !key) return 87;
  return SetPropertyString(legacy_ini_path(ini, section, key), value);
}
std::int32_t SettingsModule::SetIniPropertyInt64(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                 std::int64_t value) {
  if (!ini || !section || !key) return 87;
  return SetPropertyInt64(legacy_ini_path(ini, section, key), value);
}
std::int32_t SettingsModule::SetIniPropertyInt32(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                 std::int32_t value) {
  if (!ini || !section || !key) return 87;
  return SetPropertyInt32(legacy_ini_path(ini, section, key), value);
}
std::int32_t SettingsModule::DeleteIniProperty(const wchar_t* ini, const wchar_t* section, const wchar_t* key) {
  if (!ini || !section) return 87;
  return DeleteProperty(legacy_ini_path(ini, section, key ? key : L""));
}

bool SettingsModule::PropertyUsesDefaultValue(const wchar_t* path) {
  if (!path) {
    log::Error(site(__LINE__), "PropertyUsesDefaultValue recived nullptr as property name");
    return false;
  }
  try {
    const PropertyPath parsed = DoradPropertyPath(path);
    const std::int32_t type = parsed.GetStoreType();
    if (type == UnknownStore) throw exceptions::property_error(87, "Path schema points to an unknown store type");
    if (type == IniFileStore) return true;
    std::int32_t code = 0;
    if (mode_.load() & Local) {
      std::optional<settings_lite::Value> value;
      code = store_server_.ReadValue(parsed, value);
    } else {
      std::wstring text;
      code = marshaler_.Read(parsed, text);
    }
    return code != 0;
  } catch (const std::exception& error) {
    log::Error(site(__LINE__), error, "Exception during PropertyUsesDefaultValue for property {}",
               std::wstring(path));
    return false;
  }
}

std::int32_t SettingsModule::AddDefaultValueStringVector(const PropertyPath& path, const WStringList& value) {
  return defaults_.AddDefault(path, settings_lite::Value(WStringList(value)));
}
std::int32_t SettingsModule::AddDefaultValueString(const PropertyPath& path, const std::wstring& value) {
  return defaults_.AddDefault(path, settings_lite::Value(value));
}
std::int32_t SettingsModule::AddDefaultValueInt64(const PropertyPath& path, std::int64_t value) {
  return defaults_.AddDefault(path, settings_lite::Value(value));
}
std::int32_t SettingsModule::AddDefaultValueInt32(const PropertyPath& path, std::int32_t value) {
  return defaults_.AddDefault(path, settings_lite::Value(value));
}
std::int32_t SettingsModule::AddDefaultValueStringVector(const wchar_t* path, const WStringList& value) {
  return AddDefaultValueStringVector(path_from_string(path), value);
}
std::int32_t SettingsModule::AddDefaultValueString(const wchar_t* path, const std::wstring& value) {
  return AddDefaultValueString(path_from_string(path), value);
}
std::int32_t SettingsModule::AddDefaultValueInt64(const wchar_t* path, std::int64_t value) {
  return AddDefaultValueInt64(path_from_string(path), value);
}
std::int32_t SettingsModule::AddDefaultValueInt32(const wchar_t* path, std::int32_t value) {
  return AddDefaultValueInt32(path_from_string(path), value);
}
std::int32_t SettingsModule::RemoveDefaultValue(const wchar_t* path) {
  return defaults_.RemoveDefault(path_from_string(path));
}

namespace {

// P itself when its location is the provider's, P at the provider's location for the wildcard, else none.
std::optional<PropertyPath> provider_path(const wchar_t* provider, const PropertyPath& path) {
  if (path.Location() == std::wstring_view(provider)) return path;
  if (path.Location() == L"***ProviderINI***") {
    PropertyPath moved = path;
    moved.SetLocation(provider);
    return moved;
  }
  return std::nullopt;
}

}  // namespace

std::int32_t SettingsModule::GetProviderPropertyInt32(const wchar_t* provider, const wchar_t* path,
                                                      std::int32_t* value) {
  return GuardedCall(k_getting_provider, [&]() -> std::int32_t {
    require(provider);
    require(path);
    require(value);
    if (!(mode_.load() & DoradIntegration)) throw exceptions::property_error(10, "Dorad integration is not set");
    const PropertyPath parsed = DoradPropertyPath(path);
    if (!defaults_.TryGetDefaultInt32(parsed, *value)) return 3;
    const auto where = provider_path(provider, parsed);
    if (!where) return 87;
    const std::int32_t code = dispatcher_.GetPropertyOrDefault(*where, *value);
    return code == 3 ? 0 : code;
  });
}

std::int32_t SettingsModule::GetProviderPropertyString(const wchar_t* provider, const wchar_t* path, wchar_t* buffer,
                                                       std::size_t size) {
  return GuardedCall(k_getting_provider, [&]() -> std::int32_t {
    require(provider);
    require(path);
    require(buffer);
    if (size == 0) throw exceptions::property_error(87, "Invalid buffer");
    if (!(mode_.load() & DoradIntegration)) throw exceptions::property_error(10, "Dorad integration is not set");
    const PropertyPath parsed = DoradPropertyPath(path);
    buffer[0] = L'\0';
    std::wstring text;
    if (!defaults_.TryGetDefaultString(parsed, text)) return 3;
    const auto where = provider_path(provider, parsed);
    if (!where) return 87;
    const std::int32_t code = dispatcher_.GetPropertyOrDefault(*where, text);
    if (code != 0 && code != 3) return code;
    CopyToBuffer(text, buffer, size);
    return 0;
  });
}

std::int32_t SettingsModule::SetProviderPropertyInt32(const wchar_t* provider, const wchar_t* path,
                                                      std::int32_t value) {
  return GuardedCall(k_setting_provider, [&]() -> std::int32_t {
    require(provider);
    require(path);
    if (!(mode_.load() & DoradIntegration)) throw exceptions::property_error(10, "Dorad integration is not set");
    const auto where = provider_path(provider, DoradPropertyPath(path));
    if (!where) return 87;
    return dispatcher_.WriteProperty(*where, value);
  });
}

std::int32_t SettingsModule::SetProviderPropertyString(const wchar_t* provider, const wchar_t* path,
                                                       const wchar_t* value) {
  return GuardedCall(k_setting_provider, [&]() -> std::int32_t {
    require(provider);
    require(path);
    require(value);
    if (!(mode_.load() & DoradIntegration)) throw exceptions::property_error(10, "Dorad integration is not set");
    const auto where = provider_path(provider, DoradPropertyPath(path));
    if (!where) return 87;
    return dispatcher_.WriteProperty(*where, std::wstring(value));
  });
}

}  // namespace plx::settings
