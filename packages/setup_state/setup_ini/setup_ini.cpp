#include "packages/setup_state/setup_ini/setup_ini.h"

#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "base/random/random.h"
#include "packages/descriptions/object_map.h"
#include "packages/setup_state/setup_ini/part_versions.h"
#include "packages/setup_state/setup_ini/setup_ini_numbers.h"
#include "platform/registry/registry.h"
#include "platform/machine/time/time.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

log::LogSite site(int line) { return log::LogSite("setupini", "5E7A10C3", line); }

}  // namespace

std::int64_t NowUnixSeconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
  return ticks < kUnixEpoch ? 0 : static_cast<std::int64_t>((ticks - kUnixEpoch) / 10000000ULL);
}

std::wstring NewGuidText() {
  GUID guid{};
  return FormatGuid(plx::crypto::create_guid(guid));
}

SetupIni::SetupIni() { Reset(); }

void SetupIni::Reset() {
  *this = SetupIni(blank_t{});
  guid = NewGuidText();
  guid_created = NowUnixSeconds();
  LoadPersistentIdentity();
}

void SetupIni::SetSetupFolder(const std::wstring& folder, bool legacy) {
  setup_folder = folder;
  legacy_format = legacy;
  ini_path = plx::files::combine_path(folder, L"setup.ini");
}

bool SetupIni::Read() {
  ini::ini_file file;
  if (!file.load(ini_path)) return false;
  SetupIni read = *this;
  try {
    if (!(legacy_format ? read.ReadLegacyFormat(file) : read.ReadCurrentFormat(file))) return false;
  } catch (const detail::damaged_setup_ini& damage) {
    log::Error(site(58), L"'{}' is damaged: {}", ini_path, damage.what);
    return false;
  }
  read.encoding = file.encoding();
  for (const wchar_t* name : {L"program", L"setup"}) {
    const auto part = read.parts.find(name);
    if (part == read.parts.end()) continue;
    part->second.current.version = PackBareBuild(part->second.current.version, read.edition);
    part->second.latest.version = PackBareBuild(part->second.latest.version, read.edition);
  }
  *this = std::move(read);
  return true;
}

std::vector<std::wstring> SetupIni::GetPartNames() const {
  std::vector<std::wstring> names;
  names.reserve(parts.size());
  for (const auto& [name, part] : parts) names.push_back(name);
  return names;
}

bool SetupIni::GetPartInfo(const std::wstring& part, PartVersion& out) const {
  const auto found = parts.find(part);
  if (found == parts.end()) return false;
  out = found->second.current;
  return true;
}

bool SetupIni::GetLatestPartInfo(const std::wstring& part, PartVersion& out) const {
  const auto found = parts.find(part);
  if (found == parts.end()) return false;
  out = found->second.latest;
  return true;
}

bool SetupIni::SetGroupState(const std::wstring& part, const std::wstring& group, std::int32_t value) {
  parts[part].groups[group] = value;
  return true;
}

bool SetupIni::IsGroupInstalled(const std::wstring& group) const {
  for (const auto& [name, part] : parts) {
    const auto found = part.groups.find(group);
    if (found != part.groups.end()) return found->second > 0;
  }
  return false;
}

bool SetupIni::GetDelayedPhase(std::uint8_t phase, DelayedPhase& out) const {
  const auto found = delayed_phases.find(phase);
  if (found == delayed_phases.end()) return false;
  out = found->second;
  return true;
}

void SetupIni::LoadPersistentIdentity() {
  const std::wstring& key = ProductPersistentStorageName();
  std::wstring stored;
  persistent_guid.clear();
  persistent_guid_created = 0;
  if (plx::registry::get_string(HKEY_CLASSES_ROOT, key.c_str(), L"GUID", stored) && !stored.empty()) {
    persistent_guid = stored;
    std::wstring created;
    if (plx::registry::get_string(HKEY_CLASSES_ROOT, key.c_str(), L"GuidCreated", created)) {
      try {
        persistent_guid_created = detail::strict_int64_text(created);
      } catch (const detail::damaged_setup_ini&) {
      }
    }
  } else {
    persistent_guid = guid;
    persistent_guid_created = guid_created;
  }
  std::uint64_t timestamp = 0;
  uninstall_timestamp =
      plx::registry::get_qword(HKEY_CLASSES_ROOT, key.c_str(), L"PxUninstallTimestamp", timestamp)
          ? static_cast<std::int64_t>(timestamp)
          : 0;
}

bool SetupIni::SavePersistentIdentity() const {
  const std::wstring& key = ProductPersistentStorageName();
  const std::wstring created = std::to_wstring(persistent_guid_created);
  const std::uint64_t timestamp = static_cast<std::uint64_t>(uninstall_timestamp);
  if (!plx::registry::set_string_w(HKEY_CLASSES_ROOT, key.c_str(), L"GUID", persistent_guid, REG_SZ) ||
      !plx::registry::set_string_w(HKEY_CLASSES_ROOT, key.c_str(), L"GuidCreated", created, REG_SZ) ||
      !plx::registry::set_raw(HKEY_CLASSES_ROOT, key.c_str(), L"PxUninstallTimestamp", &timestamp,
                              sizeof(timestamp), REG_QWORD)) {
    log::Warning(site(146), L"Saving the persistent identity to '{}' failed with error {}", key, GetLastError());
    return false;
  }
  return true;
}

}  // namespace plx::mervik
