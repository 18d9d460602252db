// The device table under the Enum key and the SetupAPI calls over it.
#include <cstring>
#include <cwchar>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/security/detail/access_check.h"
#include "platform/com/com.h"
#include "platform/com/com_objects.h"
#include "platform/registry/detail/registry_reading.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::detail::open_key;
using plx::platform::detail::subkey_names;
using plx::platform::detail::text_value;

constexpr const wchar_t* k_enum_key = L"SYSTEM\\CurrentControlSet\\Enum";

struct element {
  std::wstring instance_id;
  GUID class_guid{};
  bool removed = false;
};

struct device_set {
  std::vector<element> elements;
};

struct set_table {
  std::mutex lock;
  std::set<device_set*> live;
};

set_table& the_sets() {
  static auto* t = new set_table;
  return *t;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Every instance key of the table: Enum\<enumerator>\<device>\<instance>.
std::vector<element> instances(const GUID* class_guid, const std::wstring& enumerator) {
  std::vector<element> found;
  open_key root;
  if (root.open(HKEY_LOCAL_MACHINE, k_enum_key) != ERROR_SUCCESS) return found;
  for (const std::wstring& bus : subkey_names(root.get())) {
    if (!enumerator.empty() && !plx::platform::iequals(bus, enumerator)) continue;
    open_key bus_key;
    if (bus_key.open(root.get(), bus) != ERROR_SUCCESS) continue;
    for (const std::wstring& device : subkey_names(bus_key.get())) {
      open_key device_key;
      if (device_key.open(bus_key.get(), device) != ERROR_SUCCESS) continue;
      for (const std::wstring& instance : subkey_names(device_key.get())) {
        open_key instance_key;
        if (instance_key.open(device_key.get(), instance) != ERROR_SUCCESS) continue;
        element e;
        e.instance_id = bus + L"\\" + device + L"\\" + instance;
        const std::wstring guid = text_value(instance_key.get(), L"ClassGUID");
        if (guid.empty() || CLSIDFromString(guid.c_str(), &e.class_guid) != S_OK) e.class_guid = GUID{};
        if (class_guid && !(e.class_guid == *class_guid)) continue;
        found.push_back(std::move(e));
      }
    }
  }
  return found;
}

// The set and element a call names; sets the last error and returns nullptr when either is not valid.
device_set* find_set(HDEVINFO set) {
  auto& t = the_sets();
  std::lock_guard<std::mutex> g(t.lock);
  auto* s = static_cast<device_set*>(set);
  if (!t.live.count(s)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return s;
}

element* find_element(HDEVINFO set, PSP_DEVINFO_DATA data) {
  device_set* s = find_set(set);
  if (!s) return nullptr;
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA) || data->Reserved == 0 ||
      data->Reserved > s->elements.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &s->elements[data->Reserved - 1];
}

const wchar_t* value_of_property(DWORD property) {
  switch (property) {
    case SPDRP_DEVICEDESC: return L"DeviceDesc";
    case SPDRP_HARDWAREID: return L"HardwareID";
    case SPDRP_COMPATIBLEIDS: return L"CompatibleIDs";
    case SPDRP_SERVICE: return L"Service";
    case SPDRP_CLASS: return L"Class";
    case SPDRP_CLASSGUID: return L"ClassGUID";
    case SPDRP_DRIVER: return L"Driver";
    case SPDRP_MFG: return L"Mfg";
    case SPDRP_FRIENDLYNAME: return L"FriendlyName";
    default: return nullptr;
  }
}

}  // namespace

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND, DWORD flags) {
  constexpr DWORD known = DIGCF_DEFAULT | DIGCF_ALLCLASSES | DIGCF_PROFILE;
  if (flags & ~known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return INVALID_HANDLE_VALUE;
  }
  const bool all = flags & DIGCF_ALLCLASSES;
  if (!all && !class_guid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* s = new device_set{instances(all ? nullptr : class_guid, enumerator ? enumerator : L"")};
  auto& t = the_sets();
  std::lock_guard<std::mutex> g(t.lock);
  t.live.insert(s);
  SetLastError(ERROR_SUCCESS);
  return s;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
  device_set* s = find_set(set);
  if (!s) return FALSE;
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  if (data->cbSize != sizeof(SP_DEVINFO_DATA)) return fail(ERROR_INVALID_USER_BUFFER);
  if (index >= s->elements.size()) return fail(ERROR_NO_MORE_ITEMS);
  data->ClassGuid = s->elements[index].class_guid;
  data->DevInst = index + 1;
  data->Reserved = index + 1;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, PDWORD type,
                                              PBYTE buffer, DWORD size, PDWORD required) {
  element* e = find_element(set, data);
  if (!e) return FALSE;
  if (property >= SPDRP_MAXIMUM_PROPERTY) return fail(ERROR_INVALID_REG_PROPERTY);
  if (e->removed) return fail(ERROR_NO_SUCH_DEVINST);
  if (!buffer && size) return fail(ERROR_INVALID_USER_BUFFER);
  const wchar_t* name = value_of_property(property);
  open_key key;
  if (!name || key.open(HKEY_LOCAL_MACHINE, std::wstring(k_enum_key) + L"\\" + e->instance_id) != ERROR_SUCCESS) {
    return fail(ERROR_INVALID_DATA);
  }
  DWORD value_type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &value_type, nullptr, &bytes) != ERROR_SUCCESS) {
    return fail(ERROR_INVALID_DATA);
  }
  if (type) *type = value_type;
  if (required) *required = bytes;
  if (!buffer || size < bytes) return fail(ERROR_INSUFFICIENT_BUFFER);
  DWORD read = size;
  const LSTATUS rc = RegQueryValueExW(key.get(), name, nullptr, &value_type, buffer, &read);
  if (rc != ERROR_SUCCESS) return fail(static_cast<DWORD>(rc));
  if (required) *required = read;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO set, PSP_DEVINFO_DATA data, PWSTR buffer, DWORD size,
                                        PDWORD required) {
  element* e = find_element(set, data);
  if (!e) return FALSE;
  const DWORD needed = static_cast<DWORD>(e->instance_id.size() + 1);
  if (required) *required = needed;
  if (!buffer && size) return fail(ERROR_INVALID_USER_BUFFER);
  if (size < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::wmemcpy(buffer, e->instance_id.c_str(), needed);
  return TRUE;
}

BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA data) {
  element* e = find_element(set, data);
  if (!e) return FALSE;
  if (function != DIF_REMOVE) return fail(ERROR_DI_DO_DEFAULT);
  const auto& profile = plx::platform::current_machine().profile();
  if (!profile.user_is_admin || !profile.elevated) return fail(ERROR_ACCESS_DENIED);
  if (e->removed) return fail(ERROR_NO_SUCH_DEVINST);
  const std::wstring instance_key = std::wstring(k_enum_key) + L"\\" + e->instance_id;
  const LSTATUS rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, instance_key.c_str());  // the key goes with its tree
  e->removed = true;
  if (rc != ERROR_SUCCESS) return fail(rc == ERROR_FILE_NOT_FOUND ? ERROR_NO_SUCH_DEVINST : static_cast<DWORD>(rc));
  // The device's key goes with its last instance.
  const std::wstring device_key = instance_key.substr(0, instance_key.find_last_of(L'\\'));
  open_key device;
  if (device.open(HKEY_LOCAL_MACHINE, device_key) == ERROR_SUCCESS && subkey_names(device.get()).empty()) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, device_key.c_str());
  }
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA data, PSP_DEVINSTALL_PARAMS_W params) {
  if (data ? !find_element(set, data) : !find_set(set)) return FALSE;
  if (!params) return fail(ERROR_INVALID_PARAMETER);
  if (params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_W)) return fail(ERROR_INVALID_USER_BUFFER);
  std::memset(params, 0, sizeof *params);
  params->cbSize = sizeof *params;
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  auto& t = the_sets();
  std::lock_guard<std::mutex> g(t.lock);
  auto* s = static_cast<device_set*>(set);
  if (!t.live.erase(s)) return fail(ERROR_INVALID_HANDLE);
  delete s;
  return TRUE;
}

namespace plx::platform {

bool add_device(const device_description& device) {
  const detail::system_scope as_system;
  detail::open_key key;
  LSTATUS rc = key.create(HKEY_LOCAL_MACHINE, std::wstring(k_enum_key) + L"\\" + device.instance_id);
  auto text = [&](const wchar_t* name, const std::wstring& value) {
    if (!value.empty() && rc == ERROR_SUCCESS) rc = detail::set_text_value(key.get(), name, value);
  };
  text(L"Service", device.service);
  text(L"FriendlyName", device.friendly_name);
  text(L"DeviceDesc", device.description);
  text(L"Class", device.class_name);
  text(L"ClassGUID", device.class_guid);
  text(L"Mfg", device.manufacturer);
  if (!device.hardware_ids.empty() && rc == ERROR_SUCCESS) {
    rc = detail::set_multi_text_value(key.get(), L"HardwareID", device.hardware_ids);
  }
  if (rc != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(rc));
  return rc == ERROR_SUCCESS;
}

}  // namespace plx::platform
