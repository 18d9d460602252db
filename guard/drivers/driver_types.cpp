#include "guard/drivers/driver_types.h"

#include <array>
#include <stdexcept>

#include <fmt/format.h>

namespace plx::driver_bridge {

namespace {

constexpr std::array<const char*, 8> kDriverNames = {"SelfProtection", "AntiRootKit", "MonitorFilter", "Sandbox",
                                                     "NetHub",         "StreamFilter", "VpnRedirector", "Rdr"};
constexpr std::array<const char*, 4> kDeviceNames = {"Default", "SelfProtection_Open", "NetHub_Root",
                                                     "StreamFilter_Sync"};

}  // namespace

std::string DriverTypeToString(DriverType type) {
  const auto value = static_cast<std::int32_t>(type);
  if (value < 0 || value >= static_cast<std::int32_t>(kDriverNames.size())) {
    throw std::invalid_argument("ToString - Invalid driver type");
  }
  return fmt::format("\"{}\" ({})", kDriverNames[value], value);
}

std::string DeviceTypeToString(DeviceType type) {
  const auto value = static_cast<std::int32_t>(type);
  if (value < 0 || value >= static_cast<std::int32_t>(kDeviceNames.size())) {
    throw std::invalid_argument("ToString - Invalid device type");
  }
  return fmt::format("\"{}\" ({})", kDeviceNames[value], value);
}

}  // namespace plx::driver_bridge
