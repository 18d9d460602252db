#include "guard/drivers/selection/driver_names.h"

#include <cwctype>
#include <stdexcept>

#include <fmt/xchar.h>

#include "products/identity/this_product.h"

namespace plx::driver_bridge::detail {

namespace {

std::wstring NumberText(std::uint32_t number) { return number == 0 ? std::wstring() : std::to_wstring(number); }

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

bool HasPorts(std::uint32_t brand) { return brand == 1 || brand == 2 || brand == 5 || brand == 6; }

[[noreturn]] void InvalidDevice() { throw std::invalid_argument("Select Device - Invalid driver type"); }

}  // namespace

BrandNames ThisBrandNames() {
  const branding::ThisProductInfo& product = branding::GetThisProduct();
  return BrandNames{static_cast<std::uint32_t>(product.brand), product.prefix};
}

std::wstring SelectDevice(DriverType type, DeviceType device, std::uint32_t number, const BrandNames& brand) {
  const std::wstring prefix = Upper(brand.prefix);
  const std::wstring digit = NumberText(number);
  // The port suffix of the stream filter and the VPN redirector: the sync device lies below the async one.
  const std::wstring port_suffix = device == DeviceType::Default ? L"\\fltfile" : L"\\fltfile\\syncFile";
  switch (type) {
    case DriverType::SelfProtection:
      if (device == DeviceType::Default) return fmt::format(L"\\\\.\\{}SP", prefix);
      if (device == DeviceType::SelfProtection_Open) return fmt::format(L"\\\\.\\{}SP_Open", prefix);
      InvalidDevice();
    case DriverType::MonitorFilter:
      return fmt::format(L"\\\\.\\{}MonFlt{}", prefix, digit);
    case DriverType::NetHub:
      if (device == DeviceType::Default) return fmt::format(L"\\\\.\\{}NetHub", prefix);
      if (device == DeviceType::NetHub_Root) return fmt::format(L"\\\\.\\{}Root", prefix);
      InvalidDevice();
    case DriverType::StreamFilter:
      return fmt::format(L"\\\\.\\{}Stm{}{}", prefix, digit, port_suffix);
    case DriverType::VpnRedirector:
      return fmt::format(L"\\\\.\\{}VpnRdr{}{}", prefix, digit, port_suffix);
    case DriverType::Rdr:
      return fmt::format(L"\\\\.\\{}Rdr{}", prefix, digit);
    default:
      InvalidDevice();
  }
}

std::wstring SelectDevice(DriverType type, DeviceType device, std::uint32_t number) {
  return SelectDevice(type, device, number, ThisBrandNames());
}

std::wstring DriverServiceName(DriverType type, std::uint32_t number, const BrandNames& brand) {
  const std::wstring& prefix = brand.prefix;
  switch (type) {
    case DriverType::SelfProtection: return prefix + L"SP";
    case DriverType::AntiRootKit: return prefix + L"ArPot";
    case DriverType::MonitorFilter: return fmt::format(L"{}{}{}", prefix, L"MonFlt", NumberText(number));
    case DriverType::Sandbox: return prefix + L"Zud";
    case DriverType::NetHub: return prefix + L"NetHub";
    case DriverType::StreamFilter: return prefix + L"Stm";
    case DriverType::VpnRedirector: return prefix + L"VpnRdr";
    case DriverType::Rdr: return prefix + L"Rdr";
    default: throw std::invalid_argument("Select Driver - Invalid driver type");
  }
}

std::wstring DriverServiceName(DriverType type, std::uint32_t number) {
  return DriverServiceName(type, number, ThisBrandNames());
}

std::wstring PortName(DriverType type, std::uint32_t number, const BrandNames& brand) {
  if (type == DriverType::NetHub) return SelectDevice(DriverType::NetHub, DeviceType::Default, 0, brand);
  if (HasPorts(brand.brand)) {
    switch (type) {
      case DriverType::Sandbox: {
        if (brand.brand == 1) return L"\\ZudCommPort";
        std::wstring capitalised = brand.prefix;
        if (!capitalised.empty()) capitalised[0] = static_cast<wchar_t>(std::towupper(capitalised[0]));
        return L"\\" + capitalised + L"ZudCommPort";
      }
      case DriverType::MonitorFilter:
        return fmt::format(L"{}{}", L"\\" + brand.prefix + L"Port", NumberText(number));
      default:
        break;
    }
  }
  throw std::invalid_argument("Select Port - Invalid driver type");
}

}  // namespace plx::driver_bridge::detail
