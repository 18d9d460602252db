// Device properties, enumeration and removal through the setup API.
#include "system/processes/services/devices.h"

#include <cwctype>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"

namespace plx::systools {

namespace {

// Destroys a device information set at the end of its scope.
class device_set {
 public:
  device_set(const GUID* class_guid, DWORD flags)
      : set_(SetupDiGetClassDevsW(class_guid, nullptr, nullptr, flags)) {}
  ~device_set() {
    if (valid()) SetupDiDestroyDeviceInfoList(set_);
  }
  device_set(const device_set&) = delete;
  device_set& operator=(const device_set&) = delete;
  bool valid() const { return set_ != INVALID_HANDLE_VALUE; }
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

bool same_text(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::wstring GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
  DWORD type = 0;
  DWORD size = 0;
  if (SetupDiGetDeviceRegistryPropertyW(set, &data, property, &type, nullptr, 0, &size)) return {};
  const DWORD error = GetLastError();
  if (error != ERROR_INSUFFICIENT_BUFFER || (type != REG_SZ && type != REG_MULTI_SZ) || size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!SetupDiGetDeviceRegistryPropertyW(set, &data, property, &type, buffer.data(), size, nullptr)) return {};
  // Up to the first zero: only the first string of a list, and never past the data.
  const auto* text = reinterpret_cast<const wchar_t*>(buffer.data());
  const std::size_t characters = size / sizeof(wchar_t);
  std::size_t length = 0;
  while (length < characters && text[length]) ++length;
  return std::wstring(text, length);
}

std::wstring GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA& data) {
  DWORD required = 0;
  if (SetupDiGetDeviceInstanceIdW(set, &data, nullptr, 0, &required) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      required == 0) {
    return {};
  }
  std::vector<wchar_t> buffer(required);
  if (!SetupDiGetDeviceInstanceIdW(set, &data, buffer.data(), required, nullptr)) return {};
  buffer.back() = 0;
  return std::wstring(buffer.data());
}

std::vector<DeviceRecord> EnumerateDevices() {
  std::vector<DeviceRecord> devices;
  const device_set set(nullptr, DIGCF_ALLCLASSES);
  if (!set.valid()) return devices;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set.get(), index, &data); ++index) {
    DeviceRecord r;
    r.service = GetDeviceRegistryProperty(set.get(), data, SPDRP_SERVICE);
    r.friendly_name = GetDeviceRegistryProperty(set.get(), data, SPDRP_FRIENDLYNAME);
    r.description = GetDeviceRegistryProperty(set.get(), data, SPDRP_DEVICEDESC);
    r.instance_id = GetDeviceInstanceId(set.get(), data);
    r.class_name = GetDeviceRegistryProperty(set.get(), data, SPDRP_CLASS);
    r.hardware_id = GetDeviceRegistryProperty(set.get(), data, SPDRP_HARDWAREID);
    r.manufacturer = GetDeviceRegistryProperty(set.get(), data, SPDRP_MFG);
    devices.push_back(std::move(r));
  }
  return devices;
}

void RemoveDevices(const std::optional<GUID>& class_guid, const std::wstring& service) {
  const device_set set(class_guid ? &*class_guid : nullptr, class_guid ? 0 : DIGCF_ALLCLASSES);
  if (!set.valid()) return;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set.get(), index, &data); ++index) {
    // Devices of other services may come first: a device of the service later in the set is still removed.
    const std::wstring owner = GetDeviceRegistryProperty(set.get(), data, SPDRP_SERVICE);
    if (owner.empty() || !same_text(owner, service)) continue;
    if (!SetupDiCallClassInstaller(DIF_REMOVE, set.get(), &data)) continue;
    SP_DEVINSTALL_PARAMS_W params{};
    params.cbSize = sizeof(params);
    SetupDiGetDeviceInstallParamsW(set.get(), &data, &params);
  }
}

}  // namespace plx::systools
