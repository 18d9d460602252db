// The types of the suite's drivers and of their devices, and their texts: the name between double
// quotation marks, a blank and the value in parentheses ("\"MonitorFilter\" (2)").
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string>

namespace plx::driver_bridge {

enum class DriverType : std::int32_t {
  SelfProtection = 0,
  AntiRootKit = 1,
  MonitorFilter = 2,
  Sandbox = 3,
  NetHub = 4,
  StreamFilter = 5,
  VpnRedirector = 6,
  Rdr = 7,
};

enum class DeviceType : std::int32_t {
  Default = 0,
  SelfProtection_Open = 1,
  NetHub_Root = 2,
  StreamFilter_Sync = 3,
};

// std::invalid_argument "ToString - Invalid driver type" / "ToString - Invalid device type" for other values.
std::string DriverTypeToString(DriverType type);
std::string DeviceTypeToString(DeviceType type);

}  // namespace plx::driver_bridge
