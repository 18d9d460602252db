// The names of the suite's drivers by type, device type, number and brand.
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "guard/drivers/driver_types.h"
#include "guard/drivers/selection/driver_names.h"
#include "platform/base/wide.h"

namespace {

using plx::driver_bridge::DeviceType;
using plx::driver_bridge::DriverType;
using namespace plx::driver_bridge::detail;

const BrandNames kOwn{1, L"plx"};

TEST(DriverNames, DevicePathsServicesAndPorts) {
  struct row {
    DriverType type;
    DeviceType device;
    std::uint32_t number;
    const wchar_t* path;  // null: refused
    const wchar_t* service;
  };
  const row rows[] = {
      {DriverType::SelfProtection, DeviceType::Default, 0, L"\\\\.\\PLXSP", L"plxSP"},
      {DriverType::SelfProtection, DeviceType::SelfProtection_Open, 0, L"\\\\.\\PLXSP_Open", L"plxSP"},
      {DriverType::SelfProtection, DeviceType::NetHub_Root, 0, nullptr, L"plxSP"},
      {DriverType::AntiRootKit, DeviceType::Default, 0, nullptr, L"plxArPot"},
      {DriverType::MonitorFilter, DeviceType::Default, 0, L"\\\\.\\PLXMonFlt", L"plxMonFlt"},
      {DriverType::MonitorFilter, DeviceType::StreamFilter_Sync, 2, L"\\\\.\\PLXMonFlt2", L"plxMonFlt2"},
      {DriverType::Sandbox, DeviceType::Default, 0, nullptr, L"plxZud"},
      {DriverType::NetHub, DeviceType::Default, 0, L"\\\\.\\PLXNetHub", L"plxNetHub"},
      {DriverType::NetHub, DeviceType::NetHub_Root, 0, L"\\\\.\\PLXRoot", L"plxNetHub"},
      {DriverType::NetHub, DeviceType::StreamFilter_Sync, 0, nullptr, L"plxNetHub"},
      {DriverType::StreamFilter, DeviceType::Default, 1, L"\\\\.\\PLXStm1\\fltfile", L"plxStm"},
      {DriverType::StreamFilter, DeviceType::StreamFilter_Sync, 1, L"\\\\.\\PLXStm1\\fltfile\\syncFile", L"plxStm"},
      {DriverType::VpnRedirector, DeviceType::Default, 0, L"\\\\.\\PLXVpnRdr\\fltfile", L"plxVpnRdr"},
      {DriverType::VpnRedirector, DeviceType::NetHub_Root, 0, L"\\\\.\\PLXVpnRdr\\fltfile\\syncFile", L"plxVpnRdr"},
      {DriverType::Rdr, DeviceType::Default, 0, L"\\\\.\\PLXRdr", L"plxRdr"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(DriverTypeToString(r.type) + " " + DeviceTypeToString(r.device) + " " + std::to_string(r.number));
    if (r.path) {
      EXPECT_EQ(SelectDevice(r.type, r.device, r.number, kOwn), r.path);
    } else {
      EXPECT_THROW(SelectDevice(r.type, r.device, r.number, kOwn), std::invalid_argument);
    }
    EXPECT_EQ(DriverServiceName(r.type, r.number, kOwn), r.service);
  }
}

TEST(DriverNames, PortsByBrand) {
  struct row {
    BrandNames brand;
    const wchar_t* sandbox;
    const wchar_t* monitor1;
  };
  const row rows[] = {
      {{1, L"plx"}, L"\\ZudCommPort", L"\\plxPort1"},
      {{2, L"xal"}, L"\\XalZudCommPort", L"\\xalPort1"},
      {{5, L"yel"}, L"\\YelZudCommPort", L"\\yelPort1"},
      {{6, L"tol"}, L"\\TolZudCommPort", L"\\tolPort1"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(PortName(DriverType::Sandbox, 0, r.brand), r.sandbox);
    EXPECT_EQ(PortName(DriverType::MonitorFilter, 1, r.brand), r.monitor1);
    EXPECT_EQ(PortName(DriverType::MonitorFilter, 0, r.brand), std::wstring(r.monitor1).substr(0, 8));
    EXPECT_EQ(PortName(DriverType::NetHub, 0, r.brand), L"\\\\.\\" + plx::platform::upcase(r.brand.prefix) + L"NetHub");
  }
  EXPECT_THROW(PortName(DriverType::Sandbox, 0, {3, L"brn"}), std::invalid_argument) << "a brand without ports";
  for (DriverType other : {DriverType::SelfProtection, DriverType::StreamFilter, DriverType::Rdr}) {
    try {
      PortName(other, 0, kOwn);
      ADD_FAILURE() << DriverTypeToString(other);
    } catch (const std::invalid_argument& refused) {
      EXPECT_STREQ(refused.what(), "Select Port - Invalid driver type");
    }
  }
}

TEST(DriverNames, TextsAndRefusals) {
  EXPECT_EQ(DriverTypeToString(DriverType::MonitorFilter), "\"MonitorFilter\" (2)");
  EXPECT_EQ(DriverTypeToString(DriverType::Rdr), "\"Rdr\" (7)");
  EXPECT_EQ(DeviceTypeToString(DeviceType::StreamFilter_Sync), "\"StreamFilter_Sync\" (3)");
  const auto bad_driver = static_cast<DriverType>(8);
  const auto bad_device = static_cast<DeviceType>(-1);
  struct refusal {
    std::function<void()> call;
    const char* text;
  };
  const refusal refusals[] = {
      {[&] { DriverTypeToString(bad_driver); }, "ToString - Invalid driver type"},
      {[&] { DeviceTypeToString(bad_device); }, "ToString - Invalid device type"},
      {[&] { SelectDevice(bad_driver, DeviceType::Default, 0, kOwn); }, "Select Device - Invalid driver type"},
      {[&] { DriverServiceName(bad_driver, 0, kOwn); }, "Select Driver - Invalid driver type"},
      {[&] { PortName(bad_driver, 0, kOwn); }, "Select Port - Invalid driver type"},
  };
  for (const refusal& r : refusals) {
    try {
      r.call();
      ADD_FAILURE() << r.text;
    } catch (const std::invalid_argument& refused) {
      EXPECT_STREQ(refused.what(), r.text);
    }
  }
}

}  // namespace
