// Driver selection against the suite's simulated monitor and stream filters.
#include <algorithm>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "guard/drivers/selection/connection_handshake.h"
#include "guard/drivers/tests/bridge_fixture.h"
#include "platform/windows.h"
#include "tasks/quorvix/notifications.h"
#include "tests/support/token_privileges.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::driver_bridge::DeviceType;
using plx::driver_bridge::DriverType;
using plx::testing::calls_with;
using plx::testing::driver_state;
using plx::testing::handshake_plan;
using plx::testing::numbered_driver_device;
using plx::testing::set_driver_service;

constexpr DWORD kHandshake = 0x9BB9C004;
constexpr DWORD kRelease = 0x9BB9C008;

bool Logged(const std::string& text) {
  const auto calls = plx::log::testing::calls_snapshot();
  return std::any_of(calls.begin(), calls.end(), [&](const auto& c) { return c.text == text; });
}

class DriverSelection : public plx::driver_bridge::testing::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    std::lock_guard<std::mutex> guard(plx::log::testing::calls_lock());
    plx::log::testing::calls().clear();
  }
};

TEST_F(DriverSelection, FirstCompatibleNumberIsSelectedAndNamesCarryIt) {
  set_driver_service(L"plxMonFlt", driver_state::missing);
  set_driver_service(L"plxMonFlt1", driver_state::running);
  auto device = numbered_driver_device(L"PLXMonFlt1");
  EXPECT_EQ(selector_->SelectDevice(DriverType::MonitorFilter), L"\\\\.\\PLXMonFlt1");
  EXPECT_TRUE(Logged("Successful selected driver 'plxMonFlt1' (Number 1) for establishing connection"));
  EXPECT_TRUE(Logged("Driver 'plxMonFlt' (Number 0) is not installed"));
  EXPECT_EQ(selector_->SelectDriver(DriverType::MonitorFilter), L"plxMonFlt1");
  EXPECT_EQ(selector_->SelectPort(DriverType::MonitorFilter), L"\\plxPort1");
  EXPECT_TRUE(selector_->IsDriverLoaded(DriverType::MonitorFilter));
  EXPECT_TRUE(selector_->IsDriverInstalled(DriverType::MonitorFilter));
  ASSERT_EQ(calls_with(*device, kHandshake), 1) << "the choice stands";
  const auto request = plx::driver_bridge::detail::HandshakeRequest();
  EXPECT_EQ(device->calls()[0].input, std::vector<BYTE>(request.begin(), request.end()));
  EXPECT_EQ(device->calls()[0].output_size, 12u);

  selector_->ReleaseAll();
  EXPECT_EQ(calls_with(*device, kRelease), 1);
  dynamic_cast<plx::quorvix::detail::Notifications&>(plx::quorvix::Ring::Instance().Notifications())
      .Notify(plx::quorvix::event_full_unload);
  EXPECT_EQ(calls_with(*device, kRelease), 2) << "the unload notification releases too";
}

TEST_F(DriverSelection, RefusingDriversAreReleasedAndSkipped) {
  struct row {
    handshake_plan plan;
    int releases;
    std::string line;
  };
  const row rows[] = {
      {{250701, 0, 8, 0}, 1,
       "Failed to get the entire driver 'plxMonFlt1' (Number 1) establish connection result (Size received: 8 - Size "
       "expected: 12)"},
      {{250701, 0xC0000022, 12, 0}, 1,
       "The driver 'plxMonFlt1' (Number 1) refused the connection (0xC0000022 - Access is denied.)"},
      {{250700, 0, 12, 0}, 1,
       "Unable to communicate with driver 'plxMonFlt1' (Number 1) as it has incompatible API version (Driver: 250700 - "
       "Service: 250701)"},
      {{250701, 0, 12, ERROR_GEN_FAILURE}, 0,
       "Failed to establish connection with driver 'plxMonFlt1' (Number 1) (Error: 31)"},
  };
  set_driver_service(L"plxMonFlt", driver_state::missing);
  set_driver_service(L"plxMonFlt1", driver_state::running);
  set_driver_service(L"plxMonFlt2", driver_state::running);
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    // A fresh selector for each row: a choice stands for the life of one.
    plx::quorvix::Ring::Instance().Core()->ClearMocks();
    selector_.reset();
    auto selector = std::make_shared<plx::driver_bridge::detail::DriverSelector>();
    plx::quorvix::SetMock<plx::driver_bridge::detail::IDriverSelector>(*plx::quorvix::Ring::Instance().Core(), selector);
    selector_ = selector;
    auto refusing = numbered_driver_device(L"PLXMonFlt1", r.plan);
    auto good = numbered_driver_device(L"PLXMonFlt2");
    EXPECT_EQ(selector->SelectDriver(DriverType::MonitorFilter), L"plxMonFlt2");
    EXPECT_TRUE(Logged(r.line));
    EXPECT_EQ(calls_with(*refusing, kRelease), r.releases);
    EXPECT_EQ(calls_with(*good, kRelease), 0);
  }
}

TEST_F(DriverSelection, NoCompatibleDriverThrowsAndRecordsNothing) {
  for (const wchar_t* name : {L"plxMonFlt", L"plxMonFlt1", L"plxMonFlt2"}) set_driver_service(name, driver_state::running);
  numbered_driver_device(L"PLXMonFlt", {1, 0, 12, 0});
  numbered_driver_device(L"PLXMonFlt1", {1, 0, 12, 0});
  auto last = numbered_driver_device(L"PLXMonFlt2", {1, 0, 12, 0});
  try {
    selector_->SelectDevice(DriverType::MonitorFilter);
    ADD_FAILURE() << "selected";
  } catch (const plx::exceptions::error& failure) {
    EXPECT_STREQ(failure.what(), "Failed to find any compatible driver to establish a connection");
  }
  numbered_driver_device(L"PLXMonFlt2");
  EXPECT_EQ(selector_->SelectDevice(DriverType::MonitorFilter), L"\\\\.\\PLXMonFlt2") << "tried again";
}

TEST_F(DriverSelection, StoppedMinifilterIsLoadedThenSelected) {
  set_driver_service(L"plxMonFlt", driver_state::stopped);
  auto device = numbered_driver_device(L"PLXMonFlt");
  EXPECT_EQ(selector_->SelectDriver(DriverType::MonitorFilter), L"plxMonFlt");
  EXPECT_TRUE(Logged("Driver 'plxMonFlt' (Number 0) is not loaded - Going to load it"));
  EXPECT_TRUE(selector_->IsDriverLoaded(DriverType::MonitorFilter)) << "FilterLoad started the service";
}

TEST_F(DriverSelection, UnnumberedTypesAreNumberZeroAtOnce) {
  EXPECT_EQ(selector_->SelectDevice(DriverType::NetHub, DeviceType::NetHub_Root), L"\\\\.\\PLXRoot");
  EXPECT_EQ(selector_->SelectDevice(DriverType::SelfProtection), L"\\\\.\\PLXSP");
  EXPECT_TRUE(Logged("Successful selected driver 'plxNetHub' (Number 0) for establishing connection"));
  EXPECT_FALSE(selector_->IsDriverInstalled(DriverType::SelfProtection));
}

TEST_F(DriverSelection, StreamFilterSyncDeviceAndShutdown) {
  set_driver_service(L"plxStm", driver_state::running);
  auto device = numbered_driver_device(L"PLXStm");
  EXPECT_EQ(selector_->SelectDevice(DriverType::StreamFilter, DeviceType::StreamFilter_Sync),
            L"\\\\.\\PLXStm\\fltfile\\syncFile");

  // While the session ends the service checks answer "not installed" and the device decides loading.
  plx::testing::set_process_privilege(SE_SHUTDOWN_NAME, true);
  wchar_t message[] = L"Updating";
  ASSERT_EQ(InitiateShutdownW(nullptr, message, 30, SHUTDOWN_RESTART | SHUTDOWN_FORCE_OTHERS, 0), ERROR_SUCCESS);
  EXPECT_FALSE(selector_->CheckInstalled(DriverType::StreamFilter, 0));
  EXPECT_FALSE(selector_->CheckLoaded(DriverType::StreamFilter, 1)) << "no device PLXStm1";
  plx::platform::register_device(L"PLXStm1", std::make_shared<plx::testing::driver_device>());
  EXPECT_TRUE(selector_->CheckLoaded(DriverType::StreamFilter, 1));
}

}  // namespace
