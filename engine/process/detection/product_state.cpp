// Loading, saving, logging and the registry copy of the setup state (see MervikProcess).
#include <ctime>
#include <exception>

#include <fmt/xchar.h>

#include "base/log/front_end.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/log/logger.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "6C0F2B19", __LINE__);

// A time of the setup state (seconds since 1970) as local "%H:%M:%S %d.%m.%Y"; "unknown" for 0, -1 or a
// time that cannot be converted.
std::wstring TimeText(std::int64_t seconds) {
  if (seconds == 0 || seconds == -1) return L"unknown";
  const std::uint64_t ticks = (static_cast<std::uint64_t>(seconds) + 11644473600ULL) * 10000000ULL;
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local{};
  SYSTEMTIME time{};
  if (seconds < 0 || !FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) {
    return L"unknown";
  }
  return fmt::format(L"{:02}:{:02}:{:02} {:02}.{:02}.{:04}", time.wHour, time.wMinute, time.wSecond, time.wDay,
                     time.wMonth, time.wYear);
}

void LogPart(const std::wstring& part, const PartVersion& record) {
  log::Info(kSite, L"Part '{}' = '{}', {} (0x{:08X}), {}", part, record.name, record.version,
            static_cast<std::uint32_t>(record.version), TimeText(record.time));
}

}  // namespace

std::wstring MervikProcess::SetupIniPath() { return state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"setup.ini"); }

bool MervikProcess::LoadProductState() {
  log::Info(kSite, "Loading product state");
  SetupIni& ini = setup_state_.setup_ini;
  const std::wstring path = SetupIniPath();
  ini.SetSetupFolder(path.substr(0, path.find_last_of(L'\\')), ini.legacy_format);
  if (!ini.Read()) {
    log::Error(kSite, "Error loading product state.");
    return false;
  }
  if (ini.debug) {
    if (const std::shared_ptr<log::ILogger> logger = log::GetLogModule()) logger->SetFileLevel(0);
  }
  LogProductState(false);
  return true;
}

bool MervikProcess::SaveProductState(bool persistent_only) {
  log::Info(kSite, "Saving product state.");
  SetupIni& ini = setup_state_.setup_ini;
  if (persistent_only) {
    bool saved = false;
    try {
      saved = ini.SavePersistentIdentity();
    } catch (const std::exception&) {
      saved = false;
    }
    if (!saved) {
      log::Error(kSite, "Error saving persistent data with error 0x{:08X}!", GetLastError());
      return false;
    }
    LogProductState(true);
    return true;
  }
  if (ini.ini_path.empty()) {
    const std::wstring path = SetupIniPath();
    ini.SetSetupFolder(path.substr(0, path.find_last_of(L'\\')), ini.legacy_format);
  }
  if (!ini.Save()) {
    log::Error(kSite, "Error saving product state with error 0x{:08X}!", GetLastError());
    BackupSetupIni();
    return false;
  }
  LogProductState(false);
  BackupSetupIni();
  return true;
}

bool MervikProcess::StageProductState(SetupIni& next) {
  if (next.ini_path.empty()) {
    const std::wstring path = SetupIniPath();
    next.SetSetupFolder(path.substr(0, path.find_last_of(L'\\')), next.legacy_format);
  }
  std::wstring staged;
  try {
    staged = files::get_unique_file_name(files::get_parent_directory(next.ini_path), L"plx", L"tmp");
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, L"The product state cannot be staged beside '{}' ({}).", next.ini_path, e.code());
    return false;
  }
  if (!next.WriteCopy(staged)) return false;
  log::Info(kSite, "Saving product state with the committed files.");
  state_.mTransaction.AddFile(staged, next.ini_path, repository::Automatic, log::level::info, true);
  return true;
}

void MervikProcess::ProductStateCommitted() {
  LogProductState(false);
  BackupSetupIni();
}

bool MervikProcess::BackupSetupIni() {
  if (!IsUsableSetupState(setup_state_.setup_ini)) return false;
  return mervik::BackupSetupIni(SetupIniPath());
}

bool MervikProcess::RestoreSetupIni() {
  if (IsUsableSetupState(setup_state_.setup_ini)) return false;
  return mervik::RestoreSetupIni(SetupIniPath());
}

void MervikProcess::LogProductState(bool brief) {
  const SetupIni& ini = setup_state_.setup_ini;
  if (!brief) log::Info(kSite, L"Guid = {}, Created = {}", ini.guid, TimeText(ini.guid_created));
  log::Info(kSite, L"Persistent Guid = {}, Created = {}", ini.persistent_guid, TimeText(ini.persistent_guid_created));
  log::Info(kSite, L"Last Uninstallation time = {}", TimeText(ini.uninstall_timestamp));
  if (brief) return;
  log::Info(kSite, L"ProductId = {}", ini.product_id);
  log::Info(kSite, "Edition = {}", ini.edition);
  if (ini.new_edition != -1) log::Info(kSite, "NewEdition = {}", ini.new_edition);
  if (ini.real_edition != -1) log::Info(kSite, "RealEdition = {}", ini.real_edition);
  log::Info(kSite, L"SubEdition = {}", ini.sub_edition);
  if (!ini.new_sub_edition.empty()) log::Info(kSite, L"NewSubEdition = {}", ini.new_sub_edition);
  log::Debug(kSite, L"BuildId = {}", ini.build_id);
  log::Debug(kSite, L"Cookie = {}", ini.cookie);
  if (ini.debug) log::Info(kSite, "Debug = 1");
  const std::vector<std::wstring> parts = ini.GetPartNames();
  log::Info(kSite, "Installed Part info:");
  for (const std::wstring& part : parts) {
    PartVersion record;
    if (ini.GetPartInfo(part, record)) LogPart(part, record);
  }
  log::Info(kSite, "Latest Part info:");
  for (const std::wstring& part : parts) {
    PartVersion record;
    if (ini.GetLatestPartInfo(part, record)) LogPart(part, record);
  }
  for (const auto& [part, state] : ini.parts) {
    log::Debug(kSite, L"Part '{}'", part);
    for (const auto& [group, value] : state.groups) log::Debug(kSite, L"Group '{}' = {}", group, value);
  }
}

}  // namespace plx::mervik
