#include "packages/setup_state/identity/install_markers.h"

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

log::LogSite site(int line) { return log::LogSite("setupini", "5E7A10C7", line); }

constexpr DWORD kMigrationPollMs = 510;

// 1 while the migration runs; anything else (missing key or value, another type or size) means it does not.
bool migrating(const std::wstring& volatile_key) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, volatile_key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_READ, nullptr,
                      &key, &disposition) != ERROR_SUCCESS) {
    return false;
  }
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS rc = RegQueryValueExW(key, L"LumicMigrating", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) && value == 1;
}

}  // namespace

bool MarkerExists(const std::wstring& folder, const wchar_t* marker) {
  return plx::files::file_exists(plx::files::combine_path(folder, marker));
}

bool WaitWhileLumicMigrating() {
  const std::wstring volatile_key = ProductRegistrySubkey() + L"\\Volatile";
  const ULONGLONG start = GetTickCount64();
  while (migrating(volatile_key)) {
    if (GetTickCount64() - start > ULONGLONG{kLumicMigrationWaitSeconds} * 1000) {
      log::Warning(site(48), "The migration to the installed-products framework did not end within {} s; going on",
                   kLumicMigrationWaitSeconds);
      return true;
    }
    Sleep(kMigrationPollMs);
  }
  return false;
}

void ReadPendingUpdateVersion(std::uint32_t& installed, std::uint32_t& pending) {
  const std::wstring& key = ProductRegistrySubkey();
  DWORD value = 0;
  installed = plx::registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), L"UpdateVersion", value) ? value : 0;
  if (installed == 0) {
    pending = 0;
    return;
  }
  const std::wstring emergency = key + L"\\EmUpdatePending";
  pending = plx::registry::get_dword(HKEY_LOCAL_MACHINE, emergency.c_str(), L"UpdateVersion", value) ? value : installed;
}

}  // namespace plx::mervik
