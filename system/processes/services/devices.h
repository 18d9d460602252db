// The devices of the machine through the setup API: their main properties for the device-exists condition,
// and the removal of the devices that belong to a service for the uninstall actions of drivers and
// services. Nothing here throws; a property that cannot be read is an empty text.
//
// Thread safety: every function may be called from any thread; each builds its own device information set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services/devices/devices.h"

namespace plx::systools {

struct DeviceRecord {
  std::wstring service;
  std::wstring friendly_name;
  std::wstring description;
  std::wstring instance_id;
  std::wstring class_name;
  std::wstring hardware_id;  // the first of the hardware ids
  std::wstring manufacturer;
};

// A text property (REG_SZ, or the first string of a REG_MULTI_SZ); empty when absent or unreadable.
std::wstring GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property);
std::wstring GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA& data);
// Every device of every class, present or not, in enumeration order; empty when no set can be built.
std::vector<DeviceRecord> EnumerateDevices();
// Removes every device of the class (all classes without one) whose service is `service` (compared without
// regard to case), going on past the devices of other services and past a device that cannot be removed.
void RemoveDevices(const std::optional<GUID>& class_guid, const std::wstring& service);

}  // namespace plx::systools
