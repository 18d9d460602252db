// Requests a device holds pending: overlapped and synchronous handles, cancellation, paths below a device.
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/files/file_notify.h"
#include "platform/files/files.h"
#include "platform/objects/objects.h"
#include "platform/services/devices/devices.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::device_request;
using plx::platform::register_device;
using plx::platform::scripted_device;

constexpr DWORD k_held = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x810, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD k_at_once = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x811, METHOD_BUFFERED, FILE_ANY_ACCESS);

class DeviceRequests : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    device_ = std::make_shared<scripted_device>();
    device_->hold(k_held);
    device_->answer(k_at_once, {5, 6, 7});
    register_device(L"Held", device_);
  }
  HANDLE open(DWORD flags) {
    return CreateFileW(L"\\\\.\\Held", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
  }
  // Waits until the device holds `count` requests (the caller's thread hands them over).
  std::vector<std::shared_ptr<device_request>> held(std::size_t count) {
    for (;;) {
      auto requests = device_->held();
      if (requests.size() >= count) return requests;
      std::this_thread::yield();
    }
  }
  std::shared_ptr<scripted_device> device_;
};

TEST_F(DeviceRequests, PendingControlCompletedByTheDevice) {
  HANDLE h = open(FILE_FLAG_OVERLAPPED);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  BYTE in[2] = {1, 2};
  BYTE out[4] = {};
  DWORD returned = 99;
  EXPECT_FALSE(DeviceIoControl(h, k_held, in, sizeof in, out, sizeof out, &returned, &ov));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD transferred = 0;
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &transferred, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

  auto requests = held(1);
  EXPECT_EQ(requests[0]->code(), k_held);
  const BYTE answer[6] = {9, 8, 7, 6, 5, 4};
  EXPECT_TRUE(requests[0]->complete(ERROR_SUCCESS, answer, sizeof answer));
  EXPECT_FALSE(requests[0]->complete(ERROR_SUCCESS, answer, 1)) << "only the first completion counts";
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &transferred, TRUE));
  EXPECT_EQ(transferred, 4u) << "cut to the caller's buffer";
  EXPECT_EQ(std::vector<BYTE>(out, out + 4), (std::vector<BYTE>{9, 8, 7, 6}));
  EXPECT_EQ(device_->calls().back().input, (std::vector<BYTE>{1, 2}));

  // A failure travels as its error; one answered at once completes the OVERLAPPED too.
  EXPECT_FALSE(DeviceIoControl(h, k_held, nullptr, 0, out, sizeof out, nullptr, &ov));
  held(1)[0]->complete(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &transferred, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeviceIoControl(h, k_at_once, nullptr, 0, out, sizeof out, &returned, &ov));
  EXPECT_EQ(returned, 3u);
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &transferred, FALSE));
  EXPECT_EQ(transferred, 3u);
  CloseHandle(ov.hEvent);
  CloseHandle(h);
}

TEST_F(DeviceRequests, CancelOneAllAndByClosing) {
  HANDLE h = open(FILE_FLAG_OVERLAPPED);
  OVERLAPPED first{}, second{};
  first.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  second.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  BYTE out[4];
  EXPECT_FALSE(DeviceIoControl(h, k_held, nullptr, 0, out, 4, nullptr, &first));
  EXPECT_FALSE(DeviceIoControl(h, k_held, nullptr, 0, out, 4, nullptr, &second));
  held(2);
  EXPECT_TRUE(CancelIoEx(h, &first));
  DWORD transferred = 0;
  EXPECT_FALSE(GetOverlappedResult(h, &first, &transferred, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  EXPECT_EQ(device_->cancels(), 1);
  EXPECT_EQ(WaitForSingleObject(second.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the other stays pending";
  EXPECT_FALSE(CancelIoEx(h, &first));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  EXPECT_TRUE(CancelIoEx(h, nullptr));
  EXPECT_EQ(device_->cancels(), 2);
  EXPECT_FALSE(CancelIoEx(h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);

  EXPECT_FALSE(DeviceIoControl(h, k_held, nullptr, 0, out, 4, nullptr, &first));
  auto request = held(1)[0];
  CloseHandle(h);
  EXPECT_TRUE(request->completed()) << "closing the handle cancels its requests";
  EXPECT_EQ(device_->cancels(), 3);
  EXPECT_EQ(WaitForSingleObject(first.hEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(first.Internal, 0xC0000120u);
  CloseHandle(first.hEvent);
  CloseHandle(second.hEvent);
}

TEST_F(DeviceRequests, SynchronousHandleWaitsForTheCompletion) {
  HANDLE h = open(0);
  BYTE out[8] = {};
  DWORD returned = 0;
  BOOL ok = FALSE;
  DWORD error = 0;
  std::thread caller([&] {
    ok = DeviceIoControl(h, k_held, nullptr, 0, out, sizeof out, &returned, nullptr);
    error = GetLastError();
  });
  const BYTE answer[2] = {0xAA, 0xBB};
  held(1)[0]->complete(ERROR_SUCCESS, answer, sizeof answer);
  caller.join();
  EXPECT_TRUE(ok) << error;
  EXPECT_EQ(returned, 2u);
  EXPECT_EQ(out[1], 0xBB);
  CloseHandle(h);
}

// A device that sees the path below its name and serves reads and writes on it.
class path_device : public plx::platform::simulated_device {
 public:
  DWORD open_path(const std::wstring& remainder, DWORD, DWORD) override {
    return remainder == L"\\fltfile\\syncFile" || remainder == L"\\fltfile" ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }
  DWORD begin_read(const std::shared_ptr<device_request>& request, void* buffer, DWORD& bytes) override {
    const std::wstring& p = request->path();
    bytes = std::min<DWORD>(request->output_size(), static_cast<DWORD>(p.size()));
    for (DWORD i = 0; i < bytes; ++i) static_cast<BYTE*>(buffer)[i] = static_cast<BYTE>(p[i]);
    return ERROR_SUCCESS;
  }
  DWORD begin_write(const std::shared_ptr<device_request>&, const void*, DWORD size, DWORD& bytes) override {
    bytes = size;
    return ERROR_SUCCESS;
  }
};

TEST_F(DeviceRequests, PathsBelowADeviceReachIt) {
  register_device(L"PLXStm1", std::make_shared<path_device>());
  HANDLE h = CreateFileW(L"\\\\.\\PLXStm1\\fltfile\\syncFile", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  char text[32] = {};
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, text, sizeof text, &n, nullptr));
  EXPECT_EQ(std::string(text, n), "\\fltfile\\syncFile");
  EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  EXPECT_EQ(n, 3u);
  CloseHandle(h);
  EXPECT_EQ(CreateFileW(L"\\\\.\\PLXStm1\\other", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
