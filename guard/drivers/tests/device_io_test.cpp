// Device I/O of the driver bridge against simulated devices that hold controls pending.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "guard/drivers/io/device_io_communication.h"
#include "guard/drivers/io/device_io_observer.h"
#include "platform/windows.h"
#include "guard/drivers/tests/bridge_fixture.h"

namespace {

using plx::driver_bridge::IDeviceIoCommunication;
using plx::driver_bridge::detail::DeviceIoCommunication;
using plx::driver_bridge::detail::DeviceIoObserver;
using plx::driver_bridge::detail::SharedFileHandle;
using plx::platform::device_request;
using plx::platform::scripted_device;

constexpr DWORD kHeld = 0x9BB9C100;
constexpr DWORD kAtOnce = 0x9BB9C104;
constexpr DWORD kBroken = 0x9BB9C108;
constexpr DWORD kOther = 0x9BB9C10C;
constexpr DWORD kText = 0x9BB9C110;

class DeviceIo : public plx::driver_bridge::testing::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    device_ = std::make_shared<scripted_device>();
    device_->hold(kHeld);
    device_->hold(kOther);
    device_->answer(kAtOnce, {1, 2, 3});
    device_->answer(kText, {});
    device_->answer(kBroken, {}, ERROR_GEN_FAILURE);
    plx::platform::register_device(L"PLXTest", device_);
  }
  std::shared_ptr<DeviceIoCommunication> Open() {
    auto handle = plx::wrappers::make_shared_handle(plx::wrappers::file_handle(
        CreateFileW(L"\\\\.\\PLXTest", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr)));
    EXPECT_TRUE(handle->valid());
    return std::make_shared<DeviceIoCommunication>(L"\\\\.\\PLXTest", handle);
  }
  // The requests the device holds, once there are `count` of them (another thread hands them over).
  std::vector<std::shared_ptr<device_request>> Held(std::size_t count) {
    for (;;) {
      auto requests = device_->held();
      if (requests.size() >= count) return requests;
      std::this_thread::yield();
    }
  }
  std::shared_ptr<scripted_device> device_;
};

TEST_F(DeviceIo, StoppingTheObjectCancelsAHeldSend) {
  auto io = Open();
  BYTE out[8];
  auto result = io->SendAsync(kHeld, nullptr, 0, out, sizeof out);
  Held(1);
  io.reset();  // the destructor stops the send and waits for it
  EXPECT_EQ(result.get().error, 1235u);
  EXPECT_EQ(device_->cancels(), 1);
}

TEST_F(DeviceIo, OverlappedResults) {
  auto io = Open();
  BYTE out[8] = {};
  DWORD returned = 0;
  // Completed at once: still through the wait and the overlapped result.
  EXPECT_EQ(io->SendOverlapped(kAtOnce, nullptr, 0, out, sizeof out, &returned), 0u);
  EXPECT_EQ(returned, 3u);
  EXPECT_EQ(out[2], 3);
  // Refused at once: the control's error.
  EXPECT_EQ(io->SendOverlapped(kBroken, nullptr, 0, out, sizeof out, &returned), static_cast<DWORD>(ERROR_GEN_FAILURE));

  // Failing after it was pending: its error, never success; an abort is 1235.
  struct row {
    DWORD completion;
    std::uint32_t answer;
  };
  for (const row& r : {row{ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED}, row{ERROR_OPERATION_ABORTED, 1235},
                       row{ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE}, row{ERROR_SUCCESS, 0}}) {
    auto result = io->SendAsync(kHeld, nullptr, 0, out, sizeof out);
    const BYTE answer[2] = {7, 7};
    Held(1)[0]->complete(r.completion, answer, r.completion == ERROR_SUCCESS ? 2 : 0);
    EXPECT_EQ(result.get().error, r.answer) << r.completion;
  }
  // The future carries the byte count.
  auto result = io->SendAsync(kHeld, nullptr, 0, out, sizeof out);
  const BYTE answer[5] = {1, 2, 3, 4, 5};
  Held(1)[0]->complete(ERROR_SUCCESS, answer, sizeof answer);
  EXPECT_EQ(result.get().bytes_returned, 5u);
}

TEST_F(DeviceIo, AFurtherHandleEndsTheWaitAndCancels) {
  auto io = Open();
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::uint32_t answer = 0;
  std::thread sender([&] {
    BYTE out[4];
    DWORD returned = 0;
    answer = io->SendOverlapped(kHeld, nullptr, 0, out, sizeof out, &returned, {stop});
  });
  Held(1);
  SetEvent(stop);
  sender.join();
  EXPECT_EQ(answer, 1235u);
  EXPECT_EQ(device_->cancels(), 1);
  EXPECT_TRUE(device_->held().empty());
  CloseHandle(stop);
}

TEST_F(DeviceIo, SynchronousSends) {
  EXPECT_EQ(DeviceIoCommunication(nullptr).Send(kAtOnce), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  auto io = Open();
  BYTE out[4] = {};
  DWORD returned = 9;
  EXPECT_EQ(io->Send(kAtOnce, nullptr, 0, out, sizeof out, &returned), 0u);
  EXPECT_EQ(returned, 3u);
  EXPECT_EQ(io->Send(kBroken), static_cast<DWORD>(ERROR_GEN_FAILURE));
  // Text goes as UTF-16 with its terminator.
  EXPECT_EQ(io->Send(kText, std::wstring(L"a\U0001F600")), 0u);
  EXPECT_EQ(device_->calls().back().input, (std::vector<BYTE>{'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
}

// Answers reaching an observer's handler, in order, with a wait for the next.
struct Answers {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::vector<std::uint8_t>> seen;
  void Add(const std::vector<std::uint8_t>& answer) {
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(answer);
    arrived.notify_all();
  }
  std::vector<std::uint8_t> WaitFor(std::size_t index) {
    std::unique_lock<std::mutex> guard(lock);
    arrived.wait(guard, [&] { return seen.size() > index; });
    return seen[index];
  }
};

TEST_F(DeviceIo, ObserversHandAnswersAndStopWithoutACall) {
  auto io = Open();
  Answers first, second;
  auto observer = std::make_unique<DeviceIoObserver>(io);
  observer->Observe(kHeld, [] { return std::vector<std::uint8_t>{0x42}; },
                    [&](const std::vector<std::uint8_t>& a) { first.Add(a); }, 6);
  observer->Observe(kHeld, [&](const std::vector<std::uint8_t>& a) { second.Add(a); }, 2);  // kept: the first
  observer->Observe(kOther, [&](const std::vector<std::uint8_t>& a) { second.Add(a); }, 2);
  auto held = Held(2);
  const BYTE answer[3] = {9, 8, 7};
  for (const auto& request : held) {
    if (request->code() == kHeld) {
      EXPECT_EQ(request->output_size(), 6u);
      request->complete(ERROR_SUCCESS, answer, sizeof answer);
    }
  }
  EXPECT_EQ(first.WaitFor(0), (std::vector<std::uint8_t>{9, 8, 7})) << "cut to the bytes returned";
  for (const auto& call : device_->calls()) {
    if (call.code == kHeld) {
      EXPECT_EQ(call.input, std::vector<BYTE>{0x42});
    }
  }
  Held(2);  // both observers pending again
  observer.reset();
  EXPECT_EQ(device_->cancels(), 2);
  EXPECT_EQ(first.seen.size(), 1u);
  EXPECT_TRUE(second.seen.empty());
}

TEST_F(DeviceIo, AFailingDriverIsNotFlooded) {
  auto io = Open();
  {
    DeviceIoObserver observer(io);
    observer.Observe(kBroken, [](const std::vector<std::uint8_t>&) { ADD_FAILURE() << "no answer expected"; }, 4);
    Sleep(1000);
  }
  EXPECT_LE(device_->calls().size(), 30u);
  EXPECT_GE(device_->calls().size(), 1u);
}

}  // namespace
