// The names of the suite's drivers by type and number: device paths (with the brand prefix in upper case),
// service names and filter-port names (with the prefix as stored). Number 0 is the unnumbered driver; 1 and
// 2 append their digit. Each function has a form for the running product's brand and one for a given brand.
//
// Thread safety: pure functions (the running product's identity is built once).
#pragma once

#include <cstdint>
#include <string>

#include "guard/drivers/driver_types.h"

namespace plx::driver_bridge::detail {

struct BrandNames {
  std::uint32_t brand = 0;  // 1 the product's own brand; 2, 5 and 6 the sister brands with driver ports
  std::wstring prefix;      // as stored (lower case)
};
BrandNames ThisBrandNames();

// std::invalid_argument "Select Device - Invalid driver type" for a device type the driver has not and for
// an unknown driver type.
std::wstring SelectDevice(DriverType type, DeviceType device, std::uint32_t number, const BrandNames& brand);
std::wstring SelectDevice(DriverType type, DeviceType device, std::uint32_t number);
// std::invalid_argument "Select Driver - Invalid driver type".
std::wstring DriverServiceName(DriverType type, std::uint32_t number, const BrandNames& brand);
std::wstring DriverServiceName(DriverType type, std::uint32_t number);
// The filter port of a type: Sandbox, MonitorFilter and NetHub; std::invalid_argument "Select Port - Invalid
// driver type" for the others (and for a brand without ports).
std::wstring PortName(DriverType type, std::uint32_t number, const BrandNames& brand);

}  // namespace plx::driver_bridge::detail
