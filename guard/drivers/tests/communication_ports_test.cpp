// Filter communication ports against a simulated minifilter, and ports emulated over a device handle.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "guard/drivers/ports/communication_port.h"
#include "guard/drivers/ports/legacy_communication_port.h"
#include "guard/drivers/tests/bridge_fixture.h"
#include "platform/objects/io_completion.h"
#include "platform/services/devices/filter_manager.h"
#include "platform/windows.h"

namespace {

using plx::driver_bridge::DriverType;
using plx::driver_bridge::detail::CommunicationPort;
using plx::driver_bridge::detail::LegacyCommunicationPort;
using plx::testing::driver_state;

constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x800708CA);

class CommunicationPorts : public plx::driver_bridge::testing::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    minifilter_ = std::make_shared<plx::platform::minifilter_port>();
    plx::platform::register_minifilter_port(L"\\ZudCommPort", L"plxZud", minifilter_);
  }
  std::shared_ptr<plx::platform::minifilter_port> minifilter_;
};

TEST_F(CommunicationPorts, StoppedMinifilterIsLoadedAndConnected) {
  set_driver_service(L"plxZud", driver_state::stopped);
  CommunicationPort port(DriverType::Sandbox);
  BYTE buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(port.SendMessage(buffer, sizeof buffer), kNotConnected);
  EXPECT_EQ(port.GetMessage(buffer, sizeof buffer, nullptr), kNotConnected);
  EXPECT_EQ(port.ReplyMessage(buffer, sizeof buffer), kNotConnected);
  EXPECT_EQ(port.StopCompletionThreads(), kNotConnected);
  EXPECT_FALSE(port.CreateCompletionPort(4));

  EXPECT_EQ(port.Connect(), S_OK);
  EXPECT_TRUE(port.IsConnected());
  EXPECT_EQ(minifilter_->connections(), 1);
  EXPECT_EQ(port.Connect(), static_cast<HRESULT>(0x800700B7));
  EXPECT_EQ(minifilter_->connections(), 1) << "a second Connect changes nothing";

  // One buffer carries question and answer.
  minifilter_->answer({9, 8});
  EXPECT_EQ(port.SendMessage(buffer, sizeof buffer), S_OK);
  EXPECT_EQ(minifilter_->messages().back(), (std::vector<BYTE>{1, 2, 3, 4}));
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(buffer[2], 3);
}

TEST_F(CommunicationPorts, StopCompletionThreadsWakesEachThreadOnce) {
  set_driver_service(L"plxZud", driver_state::running);
  CommunicationPort port(DriverType::Sandbox);
  ASSERT_EQ(port.Connect(), S_OK);
  auto completion = port.CreateCompletionPort(4);
  ASSERT_TRUE(completion && completion->valid());
  EXPECT_EQ(port.StopCompletionThreads(), S_OK);
  int wakeups = 0;
  DWORD bytes = 1;
  ULONG_PTR key = 0;
  LPOVERLAPPED overlapped = nullptr;
  while (GetQueuedCompletionStatus(completion->get(), &bytes, &key, &overlapped, 0)) {
    ++wakeups;
    EXPECT_EQ(key, 1223u);
    EXPECT_EQ(bytes, 0u);
  }
  EXPECT_EQ(wakeups, 4);

  // A message of the minifilter arrives through the completion port.
  struct {
    FILTER_MESSAGE_HEADER header;
    BYTE body[8];
  } message{};
  OVERLAPPED ov{};
  EXPECT_EQ(port.GetMessage(&message, sizeof message, &ov), static_cast<HRESULT>(0x800703E5));
  minifilter_->send({5, 6});
  ASSERT_TRUE(GetQueuedCompletionStatus(completion->get(), &bytes, &key, &overlapped, INFINITE));
  EXPECT_EQ(overlapped, &ov);
  EXPECT_EQ(message.body[1], 6);
  FILTER_REPLY_HEADER reply{0, message.header.MessageId};
  EXPECT_EQ(port.ReplyMessage(&reply, sizeof reply), S_OK);
  EXPECT_EQ(minifilter_->replies().size(), 1u);
}

TEST_F(CommunicationPorts, MissingMinifilterIsNotFound) {
  CommunicationPort port(DriverType::Sandbox);
  EXPECT_EQ(port.Connect(), static_cast<HRESULT>(0x80070002));
  EXPECT_FALSE(port.IsConnected());
}

TEST_F(CommunicationPorts, LegacyPortOverADeviceHandle) {
  auto device = std::make_shared<plx::platform::scripted_device>();
  device->answer(0x9BB9C200, {0xAA, 0xBB});
  plx::platform::register_device(L"PLXNetHub", device);
  HANDLE handle = CreateFileW(L"\\\\.\\PLXNetHub", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  LegacyCommunicationPort port;
  BYTE buffer[4] = {1, 2, 3, 4};
  DWORD bytes = 0;
  std::uint64_t key = 0;
  LPOVERLAPPED overlapped = nullptr;
  struct row {
    const char* what;
    std::uint32_t result;
    std::uint32_t expected;
  };
  const row before[] = {
      {"SendControl", port.SendControl(0x9BB9C200, buffer, 4, nullptr), 2250},
      {"GetCompletion", port.GetCompletion(&bytes, &key, &overlapped, 0), 2250},
      {"PostCompletion", port.PostCompletion(0, 1, nullptr), 2250},
      {"Disconnect", port.Disconnect(), 2250},
      {"Connect", port.Connect(handle, 2, 77, 0), 0},
      {"Connect again", port.Connect(handle, 2), 5038},
      {"SendControl", port.SendControl(0x9BB9C200, buffer, 4, nullptr), 0},
      {"PostCompletion", port.PostCompletion(3, 9, nullptr), 0},
      {"GetCompletion", port.GetCompletion(&bytes, &key, &overlapped, 0), 0},
      {"GetCompletion empty", port.GetCompletion(&bytes, &key, &overlapped, 0), WAIT_TIMEOUT},
      {"Disconnect", port.Disconnect(), 0},
      {"Connect after Disconnect", port.Connect(handle, 1), 0},
  };
  for (const row& r : before) EXPECT_EQ(r.result, r.expected) << r.what;
  EXPECT_TRUE(port.IsConnected());
  EXPECT_EQ(buffer[1], 0xBB) << "the answer lands in the question's buffer";
  EXPECT_EQ(device->calls()[0].input, (std::vector<BYTE>{1, 2, 3, 4}));
  EXPECT_EQ(key, 9u);
  EXPECT_EQ(bytes, 3u);
  CloseHandle(handle);
}

}  // namespace
