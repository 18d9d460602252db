// Where the product's main settings live: in the main INI file, or under "properties\settings" of the product's
// registry root when "UseRegistry" says so and that key can be opened (or no INI file stands in its way).
#include <atomic>
#include <mutex>

#include "base/root/brand.h"
#include "base/root/brand/product_folders.h"
#include "base/root/files/file_handles.h"
#include "platform/registry/registry.h"

namespace plx::root {

namespace {

bool read_switch();

std::mutex switch_lock;
int switch_state = -1;  // -1 undecided, 0 off, 1 on
std::atomic<bool> key_opened{false};

bool switch_is_on() {
  std::lock_guard guard(switch_lock);
  if (switch_state < 0) switch_state = read_switch() ? 1 : 0;
  return switch_state == 1;
}

bool read_switch() {
  const std::wstring properties = std::wstring(ProductRegistryRoot()) + L"\\properties";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, properties.c_str(), 0, KEY_READ, &key) != 0) return false;
  DWORD value = 0, type = 0, size = sizeof(value);
  const LSTATUS status = RegQueryValueExW(key, L"UseRegistry", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == 0 && type == REG_DWORD && size == sizeof(value) && value != 0;
}

}  // namespace

int UseRegistryStorage(std::wstring& path) {
  const std::wstring& ini = ProductFolders().main_ini;
  path = ini.empty() ? std::wstring(BrandIniFile()) : ini;
  if (!switch_is_on()) return 0;
  const std::wstring key_path = std::wstring(ProductRegistryRoot()) + L"\\properties\\settings";
  if (!key_opened.load()) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) == 0) {
      RegCloseKey(key);
      key_opened.store(true);
    } else if (ProbePath(path.c_str(), 0) == 1) {
      return 0;
    }
  }
  path = key_path;
  return 1;
}

namespace detail {

void reset_settings_storage() {
  std::lock_guard guard(switch_lock);
  switch_state = -1;
  key_opened.store(false);
}

}  // namespace detail

}  // namespace plx::root
