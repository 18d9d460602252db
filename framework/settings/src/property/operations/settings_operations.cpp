// The typed reads, writes and deletes of ISettings, each inside its guard.
#include <algorithm>

#include "framework/settings/src/property/operations/guarded_call.h"
#include "framework/settings/src/property/settings_module.h"

namespace plx::settings {

namespace {

constexpr const char* k_getting = "Error getting property";
constexpr const char* k_setting = "Error setting property";

}  // namespace

std::int32_t CopyTextToBuffer(const std::wstring& text, wchar_t* buffer, std::size_t size) {
  if (size == 0) return 122;
  const std::size_t n = std::min(text.size(), size - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = L'\0';
  return text.size() < size ? 0 : 122;
}

void CopyToBuffer(const std::wstring& text, wchar_t* buffer, std::size_t size) {
  if (CopyTextToBuffer(text, buffer, size) != 0) throw exceptions::property_error(122, "The buffer is too small");
}

PropertyPath SettingsModule::path_from_string(const wchar_t* text) const {
  if (!text) throw exceptions::property_error(-1, "nullptr may not be converted to PropertyPath");
  if (mode_.load() & DoradIntegration) return DoradPropertyPath(text);
  return PropertyPath(text);
}

std::int32_t SettingsModule::GetPropertyOrDefaultBlob(const PropertyPath& path, Blob* value) {
  return GuardedCall(k_getting, [&] { return dispatcher_.GetPropertyOrDefault(path, *value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultStringVector(const PropertyPath& path, WStringList* value) {
  return GuardedCall(k_getting, [&] { return dispatcher_.GetPropertyOrDefault(path, *value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultString(const PropertyPath& path, std::wstring* value) {
  return GuardedCall(k_getting, [&] { return dispatcher_.GetPropertyOrDefault(path, *value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultStringToBuffer(const PropertyPath& path, wchar_t* buffer,
                                                                std::size_t size) {
  return GuardedCall(k_getting, [&] {
    if (!buffer || size == 0) throw exceptions::property_error(87, "Invalid buffer");
    std::wstring text;
    const std::int32_t code = dispatcher_.GetPropertyOrDefault(path, text);
    if (code == 0) CopyToBuffer(text, buffer, size);
    return code;
  });
}
std::int32_t SettingsModule::GetPropertyOrDefaultInt64(const PropertyPath& path, std::int64_t* value) {
  return GuardedCall(k_getting, [&] { return dispatcher_.GetPropertyOrDefault(path, *value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultInt32(const PropertyPath& path, std::int32_t* value) {
  return GuardedCall(k_getting, [&] { return dispatcher_.GetPropertyOrDefault(path, *value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultBool(const PropertyPath& path, bool* value) {
  return GuardedCall(k_getting, [&] {
    std::int32_t number = *value ? 1 : 0;
    const std::int32_t code = dispatcher_.GetPropertyOrDefault(path, number);
    *value = number != 0;
    return code;
  });
}

std::int32_t SettingsModule::GetPropertyOrDefaultBlob(const wchar_t* path, Blob* value) {
  return GuardedCall(k_getting, [&] { return GetPropertyOrDefaultBlob(path_from_string(path), value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultStringVector(const wchar_t* path, WStringList* value) {
  return GuardedCall(k_getting, [&] { return GetPropertyOrDefaultStringVector(path_from_string(path), value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultString(const wchar_t* path, std::wstring* value) {
  return GuardedCall(k_getting, [&] { return GetPropertyOrDefaultString(path_from_string(path), value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultStringToBuffer(const wchar_t* path, wchar_t* buffer,
                                                                std::size_t size) {
  return GuardedCall(k_getting,
                     [&] { return GetPropertyOrDefaultStringToBuffer(path_from_string(path), buffer, size); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultInt64(const wchar_t* path, std::int64_t* value) {
  return GuardedCall(k_getting, [&] { return GetPropertyOrDefaultInt64(path_from_string(path), value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultInt32(const wchar_t* path, std::int32_t* value) {
  return GuardedCall(k_getting, [&] { return GetPropertyOrDefaultInt32(path_from_string(path), value); });
}
std::int32_t SettingsModule::GetPropertyOrDefaultBool(const wchar_t* path, bool* value) {
  return GuardedCall(k_getting, [&] { return GetPropertyOrDefaultBool(path_from_string(path), value); });
}

// The value forms: the read's code is dropped, so a failed read leaves the default.
ISettings::Blob SettingsModule::GetPropertyOrDefaultBlob(const PropertyPath& path, const Blob& default_value) {
  Blob value = default_value;
  GetPropertyOrDefaultBlob(path, &value);
  return value;
}
ISettings::WStringList SettingsModule::GetPropertyOrDefaultStringVector(const PropertyPath& path,
                                                                       const WStringList& default_value) {
  WStringList value = default_value;
  GetPropertyOrDefaultStringVector(path, &value);
  return value;
}
std::wstring SettingsModule::GetPropertyOrDefaultString(const PropertyPath& path, const std::wstring& default_value) {
  std::wstring value = default_value;
  GetPropertyOrDefaultString(path, &value);
  return value;
}
std::int64_t SettingsModule::GetPropertyOrDefaultInt64(const PropertyPath& path, std::int64_t default_value) {
  std::int64_t value = default_value;
  GetPropertyOrDefaultInt64(path, &value);
  return value;
}
std::int32_t SettingsModule::GetPropertyOrDefaultInt32(const PropertyPath& path, std::int32_t default_value) {
  std::int32_t value = default_value;
  GetPropertyOrDefaultInt32(path, &value);
  return value;
}
// A null string is refused as the blob write refuses it; the text is parsed as it is.
ISettings::Blob SettingsModule::GetPropertyOrDefaultBlob(const wchar_t* path, const Blob& default_value) {
  if (!path) throw exceptions::property_error(87, "nullptr may not be converted to PropertyPath");
  return GetPropertyOrDefaultBlob(PropertyPath(path), default_value);
}
ISettings::WStringList SettingsModule::GetPropertyOrDefaultStringVector(const wchar_t* path,
                                                                       const WStringList& default_value) {
  return GetPropertyOrDefaultStringVector(path_from_string(path), default_value);
}
std::wstring SettingsModule::GetPropertyOrDefaultString(const wchar_t* path, const std::wstring& default_value) {
  return GetPropertyOrDefaultString(path_from_string(path), default_value);
}
std::int64_t SettingsModule::GetPropertyOrDefaultInt64(const wchar_t* path, std::int64_t default_value) {
  return GetPropertyOrDefaultInt64(path_from_string(path), default_value);
}
std::int32_t SettingsModule::GetPropertyOrDefaultInt32(const wchar_t* path, std::int32_t default_value) {
  return GetPropertyOrDefaultInt32(path_from_string(path), default_value);
}

std::int32_t SettingsModule::SetPropertyBlob(const PropertyPath& path, const Blob& value) {
  return GuardedCall(k_setting, [&] { return dispatcher_.WriteProperty(path, value); });
}
std::int32_t SettingsModule::SetPropertyStringVector(const PropertyPath& path, const WStringList& value) {
  return GuardedCall(k_setting, [&] { return dispatcher_.WriteProperty(path, settings_lite::Value(WStringList(value))); });
}
std::int32_t SettingsModule::SetPropertyString(const PropertyPath& path, const std::wstring& value) {
  return GuardedCall(k_setting, [&] { return dispatcher_.WriteProperty(path, value); });
}
std::int32_t SettingsModule::SetPropertyInt64(const PropertyPath& path, std::int64_t value) {
  return GuardedCall(k_setting, [&] { return dispatcher_.WriteProperty(path, value); });
}
std::int32_t SettingsModule::SetPropertyInt32(const PropertyPath& path, std::int32_t value) {
  return GuardedCall(k_setting, [&] { return dispatcher_.WriteProperty(path, value); });
}
std::int32_t SettingsModule::SetPropertyBlob(const wchar_t* path, const Blob& value) {
  return GuardedCall(k_setting, [&] {
    if (!path) throw exceptions::property_error(87, "nullptr may not be converted to PropertyPath");
    return dispatcher_.WriteProperty(PropertyPath(path), value);
  });
}
std::int32_t SettingsModule::SetPropertyStringVector(const wchar_t* path, const WStringList& value) {
  return GuardedCall(k_setting, [&] { return SetPropertyStringVector(path_from_string(path), value); });
}
std::int32_t SettingsModule::SetPropertyString(const wchar_t* path, const std::wstring& value) {
  return GuardedCall(k_setting, [&] { return SetPropertyString(path_from_string(path), value); });
}
std::int32_t SettingsModule::SetPropertyInt64(const wchar_t* path, std::int64_t value) {
  return GuardedCall(k_setting, [&] { return SetPropertyInt64(path_from_string(path), value); });
}
std::int32_t SettingsModule::SetPropertyInt32(const wchar_t* path, std::int32_t value) {
  return GuardedCall(k_setting, [&] { return SetPropertyInt32(path_from_string(path), value); });
}

std::int32_t SettingsModule::DeleteProperty(const PropertyPath& path) {
  return GuardedCall(k_setting, [&] { return dispatcher_.DeleteProperty(path); });
}
std::int32_t SettingsModule::DeleteProperty(const wchar_t* path) {
  return GuardedCall(k_setting, [&] { return DeleteProperty(path_from_string(path)); });
}

std::int32_t SettingsModule::DeletePropertyAt(PredefinedLocation location, const wchar_t* section,
                                              const wchar_t* key) {
  return GuardedCall(k_setting, [&]() -> std::int32_t {
    if (!section) throw exceptions::property_error(87, "Invalid section");
    std::int32_t type = 0;
    std::wstring where;
    switch (location) {
      case SettingsLocation:
        type = ConfigurationStore;
        where = L"settings";
        break;
      case ServersLocation:
        type = DefinitionStore;
        where = L"servers";
        break;
      case ConfigLocation:
        type = DefinitionStore;
        where = L"config";
        break;
      case LocalMachineLocation:
        type = RegistryStore;
        where = L"LocalMachine";
        break;
      case CurrentUserLocation:
        type = RegistryStore;
        where = L"CurrentUser";
        break;
      default:
        return 1168;
    }
    return DeleteProperty(MakePropertyPath(type, where, section, key ? key : L""));
  });
}

std::int32_t SettingsModule::EnumerateProperties(const PropertyPath& path, std::vector<PropertyPath>* paths) {
  const log::LogSite site("settings", "8E4C0113", __LINE__);
  try {
    return dispatcher_.EnumerateProperties(path, *paths);
  } catch (const exceptions::detail::base& error) {
    log::Error(site, error, "Error enumerating properties");
    return error.code();
  } catch (const std::exception& error) {
    log::Error(site, error, "Error enumerating properties");
    return -1;
  }
}

}  // namespace plx::settings
