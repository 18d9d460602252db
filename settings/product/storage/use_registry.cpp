#include "settings/product/storage/use_registry.h"

#include <cstdint>
#include <optional>
#include <typeinfo>

#include "base/storage/process_local_storage.h"
#include "base/storage/process_values.h"
#include "base/storage/type_name.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/key.h"

namespace plx::settings_av {

namespace {

constexpr const char* k_override_entry = "plx::settings_av::UseRegistry";
constexpr const wchar_t* k_value_name = L"UseRegistry";

// The override another module of the process may set; nothing for no entry of type bool.
std::optional<bool> override_entry() {
  const storage::storage_lock hold;
  try {
    const storage::ProcessValue& found = storage::FindProcessValue(k_override_entry, storage::type_name<bool>::value);
    if (found.has_type_name() && found.value()) return *static_cast<const bool*>(found.value());
  } catch (const std::bad_cast&) {
  }
  return std::nullopt;
}

registry::key_path properties_key() {
  registry::key_path where(HKEY_LOCAL_MACHINE, ProductRegistrySubkey() + L"\\properties");
  where.flags = KEY_WOW64_64KEY;
  return where;
}

// Version 20.7 or later, when the running program's version is known at all (0 and 0xFFFFFFFF are not).
bool running_version_wants_registry() {
  std::uint32_t running = 0;
  mervik::GetProgramVersions(nullptr, &running);
  if (running == 0 || running == 0xFFFFFFFF) return false;
  const std::uint32_t major = running >> 24, minor = (running >> 16) & 0xFF;
  return major > 20 || (major == 20 && minor >= 7);
}

}  // namespace

bool UseRegistry() {
  if (const std::optional<bool> decided = override_entry()) return *decided;
  const registry::key_vessel key(properties_key());
  try {
    return key.query_dword(k_value_name) != 0;
  } catch (const registry::exceptions::registry_error&) {
  }
  if (!running_version_wants_registry() && mervik::IsGroupInstalledOnMachine(L"qis_qnd_core")) return false;
  try {
    key.write_dword(k_value_name, 1);
    return true;
  } catch (const registry::exceptions::registry_error&) {
    return false;
  }
}

}  // namespace plx::settings_av
