// The driver objects the module hands out: anti-rootkit, monitor filter, network hub, redirector and the
// stream filter in both flavours, against the suite's simulated drivers.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "guard/drivers/driver_bridge.h"
#include "guard/drivers/objects/network_drivers.h"
#include "guard/drivers/tests/bridge_fixture.h"
#include "platform/windows.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::driver_bridge::GetDriverBridgeModule;
using plx::testing::driver_state;

bool Logged(const std::string& text) {
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.text == text) return true;
  }
  return false;
}

class DriverObjects : public plx::driver_bridge::testing::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    std::lock_guard<std::mutex> guard(plx::log::testing::calls_lock());
    plx::log::testing::calls().clear();
  }
};

TEST_F(DriverObjects, AntiRootKitNeedsItsHandle) {
  auto driver = GetDriverBridgeModule()->CreateAntiRootKitDriver();
  EXPECT_FALSE(driver->IsInitialized());
  try {
    driver->GetDeviceIo();
    ADD_FAILURE() << "not initialised";
  } catch (const std::runtime_error& refused) {
    EXPECT_STREQ(refused.what(), "Io control call failed as anti rootKit driver isn't initialized");
  }
  EXPECT_THROW(driver->GetDeviceIoObserver(), std::runtime_error);
  auto device = std::make_shared<plx::platform::scripted_device>();
  device->answer(0x9BB9C300, {7});
  plx::platform::register_device(L"PLXArPot", device);
  HANDLE handle = CreateFileW(L"\\\\.\\PLXArPot", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  driver->Initialize(handle);
  EXPECT_TRUE(driver->IsInitialized());
  BYTE out[1] = {};
  EXPECT_EQ(driver->GetDeviceIo()->Send(0x9BB9C300, nullptr, 0, out, 1), 0u);
  EXPECT_EQ(out[0], 7);
  driver->Uninitialize();
  EXPECT_FALSE(driver->IsInitialized());
  CloseHandle(handle);
}

TEST_F(DriverObjects, MonitorFilterUsesTheSelectedNumber) {
  set_driver_service(L"plxMonFlt", driver_state::missing);
  set_driver_service(L"plxMonFlt1", driver_state::running);
  auto device = plx::testing::numbered_driver_device(L"PLXMonFlt1");
  device->answer(0x9BB9C310, {1, 2});
  auto minifilter = std::make_shared<plx::platform::minifilter_port>();
  plx::platform::register_minifilter_port(L"\\plxPort1", L"plxMonFlt1", minifilter);
  auto driver = GetDriverBridgeModule()->CreateMonitorFilterDriver();
  EXPECT_EQ(driver->GetDeviceIo()->Send(0x9BB9C310, nullptr, 0, nullptr, 0), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(driver->Connect(), S_OK);
  EXPECT_EQ(minifilter->connections(), 1);
}

TEST_F(DriverObjects, StoppedMonitorFilterRefusesItsDevice) {
  set_driver_service(L"plxMonFlt", driver_state::running);
  plx::testing::numbered_driver_device(L"PLXMonFlt");
  auto driver = GetDriverBridgeModule()->CreateMonitorFilterDriver();
  ASSERT_TRUE(driver->IsDriverLoaded());
  set_driver_service(L"plxMonFlt", driver_state::stopped);
  try {
    driver->GetDeviceIo();
    ADD_FAILURE() << "connected";
  } catch (const plx::exceptions::error& refused) {
    EXPECT_EQ(refused.code(), 4319);
  }
}

TEST_F(DriverObjects, NetHubConnectionsAreCounted) {
  auto hub = std::make_shared<plx::platform::scripted_device>();
  plx::platform::register_device(L"PLXNetHub", hub);
  auto driver = GetDriverBridgeModule()->CreateNetHubDriver();
  EXPECT_EQ(driver->OpenCommunicationPort(0, 1), 2250u);
  EXPECT_THROW(driver->GetCommunicationPort(0), plx::exceptions::error);
  EXPECT_EQ(driver->Connect(0), 0u);
  EXPECT_EQ(driver->Connect(0), 0u);
  driver->Disconnect(0);
  EXPECT_TRUE(driver->IsConnected(0));
  driver->Disconnect(0);
  EXPECT_FALSE(driver->IsConnected(0));
  EXPECT_EQ(driver->Connect(1), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "no root device";
  EXPECT_TRUE(Logged("Failed to establish Root connection to the netHub driver (Error: 2)"));
  EXPECT_THROW(driver->Connect(2), std::out_of_range);
  EXPECT_NE(driver->GetDeviceIo(0), nullptr) << "connects on demand";
  EXPECT_EQ(driver->OpenCommunicationPort(0, 2), 0u);
  EXPECT_NE(driver->GetCommunicationPort(0), nullptr);
  EXPECT_EQ(driver->CloseCommunicationPort(0), 0u);
  EXPECT_THROW(driver->GetCommunicationPort(0), plx::exceptions::error);
}

TEST_F(DriverObjects, RedirectorConnects) {
  plx::platform::register_device(L"PLXRdr", std::make_shared<plx::platform::scripted_device>());
  auto driver = GetDriverBridgeModule()->CreateRdrDriver();
  EXPECT_EQ(driver->GetDevicePath(), L"\\\\.\\PLXRdr");
  EXPECT_EQ(driver->GetDeviceIo(), nullptr);
  EXPECT_EQ(driver->Connect(), 0u);
  EXPECT_NE(driver->GetDeviceIo(), nullptr);
  driver->Disconnect();
  EXPECT_FALSE(driver->IsConnected());
  plx::driver_bridge::detail::RdrDriver empty(L"");
  EXPECT_EQ(empty.Connect(), 87u);
}

TEST_F(DriverObjects, StreamFilterFlavoursAndConnections) {
  set_driver_service(L"plxVpnRdr", driver_state::running);
  auto device = std::make_shared<plx::testing::driver_device>();
  plx::platform::register_device(L"PLXVpnRdr", device);
  auto driver = GetDriverBridgeModule()->CreateStreamFilterDriver(true);
  EXPECT_TRUE(Logged("StreamFilterDriver constructor: isVpnRedirector=true, selected DriverType=VpnRedirector"));
  EXPECT_EQ(driver->OpenCommunicationPort(0, 1), 2250u);
  EXPECT_EQ(driver->OpenCommunicationPort(2, 1), 87u);
  try {
    char buffer[4];
    driver->Write(2, buffer, 4, nullptr, nullptr);
    ADD_FAILURE() << "written";
  } catch (const plx::exceptions::error& refused) {
    EXPECT_EQ(refused.code(), 87);
  }
  ASSERT_EQ(driver->Connect(0), 0u);
  ASSERT_EQ(driver->Connect(1), 0u);
  char text[32] = {};
  DWORD n = 0;
  ASSERT_TRUE(driver->Read(0, text, sizeof text, &n, nullptr)) << "the sync handle completes before it returns";
  EXPECT_EQ(std::string(text, n), "\\fltfile\\syncFile");
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(driver->Read(1, text, sizeof text, &n, &ov));
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(std::string(text, ov.InternalHigh), "\\fltfile") << "the async handle's path";
  CloseHandle(ov.hEvent);

  // One four-argument opening needs two closes.
  EXPECT_EQ(driver->OpenCommunicationPort(1, 2, 5, 0), 0u);
  EXPECT_EQ(driver->CloseCommunicationPort(1), 0u);
  EXPECT_NE(driver->GetCommunicationPort(1), nullptr);
  EXPECT_EQ(driver->CloseCommunicationPort(1), 0u);
  EXPECT_EQ(driver->GetCommunicationPort(1), nullptr);
}

}  // namespace
