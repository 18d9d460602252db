// The syncer's "Corvil" section (see syncer_settings.h).
#include "remote/corvil/syncer_settings.h"

#include "framework/settings/src/property/settings.h"
#include "platform/windows.h"

namespace plx::corvilsync {

namespace {

constexpr const wchar_t* k_section = L"Corvil";

}  // namespace

std::wstring SyncerIniPath(const std::wstring& config_file) {
  const std::size_t separator = config_file.find_last_of(L"\\/");
  const std::wstring folder = separator == std::wstring::npos ? std::wstring() : config_file.substr(0, separator);
  std::wstring name = separator == std::wstring::npos ? config_file : config_file.substr(separator + 1);
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return (folder.empty() ? std::wstring() : folder + L"\\") + name + L".ini";
}

void CorvilSyncerSettings::SetConfigFile(const std::wstring& config_file) {
  ini_ = SyncerIniPath(config_file);
  const std::wstring older = config_file + L".ini";
  const DWORD attributes = GetFileAttributesW(older.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (GetFileAttributesW(ini_.c_str()) != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(ini_.c_str(), FILE_ATTRIBUTE_NORMAL);
  // One attempt; on failure both files stay and the new path is used alone.
  MoveFileExW(older.c_str(), ini_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
}

std::wstring CorvilSyncerSettings::GetString(const std::wstring& key, const std::wstring& default_value) {
  std::wstring value = default_value;
  if (settings::AcquireSettingsModule()->GetIniPropertyString(ini_.c_str(), k_section, key.c_str(),
                                                              default_value.c_str(), &value) != 0)
    return default_value;
  return value;
}

std::int64_t CorvilSyncerSettings::GetInt64(const std::wstring& key, std::int64_t default_value) {
  std::int64_t value = default_value;
  if (settings::AcquireSettingsModule()->GetIniPropertyInt64(ini_.c_str(), k_section, key.c_str(), default_value,
                                                             &value) != 0)
    return default_value;
  return value;
}

std::int32_t CorvilSyncerSettings::GetInt32(const std::wstring& key, std::int32_t default_value) {
  std::int32_t value = default_value;
  if (settings::AcquireSettingsModule()->GetIniPropertyInt32(ini_.c_str(), k_section, key.c_str(), default_value,
                                                             &value) != 0)
    return default_value;
  return value;
}

std::int32_t CorvilSyncerSettings::SetString(const std::wstring& key, const std::wstring& value) {
  return settings::AcquireSettingsModule()->SetIniPropertyString(ini_.c_str(), k_section, key.c_str(), value);
}

std::int32_t CorvilSyncerSettings::SetInt64(const std::wstring& key, std::int64_t value) {
  return settings::AcquireSettingsModule()->SetIniPropertyInt64(ini_.c_str(), k_section, key.c_str(), value);
}

}  // namespace plx::corvilsync
