#include "packages/setup_state/setup_ini/setup_ini_backup.h"

#include <vector>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/registry/registry.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

log::LogSite site(int line) { return log::LogSite("mervik", "5E7A10C6", line); }

}  // namespace

bool BackupSetupIni(const std::wstring& ini_path) {
  log::Info(site(21), L"Backing up '{}' to registry", ini_path);
  long code = ERROR_SUCCESS;
  try {
    const std::vector<std::uint8_t> bytes = plx::files::get_file_content(ini_path);
    const std::wstring& subkey = ProductRegistrySubkey();
    if (!plx::registry::set_raw(HKEY_LOCAL_MACHINE, subkey.c_str(), kSetupIniBackupValue, bytes.data(),
                                static_cast<DWORD>(bytes.size()), REG_BINARY)) {
      code = static_cast<int>(GetLastError());
    } else {
      HKEY key = nullptr;
      code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_QUERY_VALUE, &key);
      if (code == ERROR_SUCCESS) {
        code = RegFlushKey(key);
        RegCloseKey(key);
      }
    }
  } catch (const plx::exceptions::detail::base& failure) {
    code = failure.code();
  }
  if (code != ERROR_SUCCESS) {
    log::Error(site(41), L"Backing up '{}' to registry has failed with code {}!", ini_path, code);
    return false;
  }
  log::Info(site(44), L"'{}' successfully backed up to registry", ini_path);
  return true;
}

bool RestoreSetupIni(const std::wstring& ini_path) {
  log::Warning(site(50), L"Restoring '{}' from registry", ini_path);
  try {
    std::vector<BYTE> bytes;
    DWORD type = REG_NONE;
    if (!plx::registry::query_raw(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), kSetupIniBackupValue, bytes,
                                  &type, 0)) {
      throw exceptions::error(static_cast<int>(GetLastError()), "Unable to read SetupIniBackup value");
    }
    if (type != REG_BINARY) throw exceptions::error(ERROR_INVALID_DATATYPE, "Unable to read SetupIniBackup value");
    plx::files::set_file_content(ini_path, bytes.data(), bytes.size(), plx::files::content_create_always);
  } catch (const plx::exceptions::detail::base& failure) {
    log::Error(site(62), L"Restoring '{}' from registry has failed with code {}!", ini_path, failure.code());
    return false;
  }
  log::Info(site(65), L"'{}' successfully restored from registry", ini_path);
  return true;
}

}  // namespace plx::mervik
