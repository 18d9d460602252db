#include "guard/drivers/io/device_io_communication.h"

#include <array>

#include "platform/base/wide.h"
#include "platform/objects/objects.h"

namespace plx::driver_bridge::detail {

namespace {

constexpr std::uint32_t kRequestAborted = ERROR_REQUEST_ABORTED;  // 1235
constexpr std::uint32_t kInternalError = 1359;

// A shared handle over a handle its caller keeps open: the seam's calls take shared handles.
SharedFileHandle Borrowed(HANDLE handle) {
  return SharedFileHandle(new wrappers::file_handle(handle), [](wrappers::file_handle* borrowed) {
    borrowed->release();
    delete borrowed;
  });
}

}  // namespace

DeviceIoCommunication::DeviceIoCommunication(HANDLE device)
    : device_(device), name_(L"<Unknown>"), stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

DeviceIoCommunication::DeviceIoCommunication(std::wstring path, SharedFileHandle device)
    : device_(RawHandle(device)), name_(std::move(path)),
      stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), owner_(std::move(device)) {}

DeviceIoCommunication::~DeviceIoCommunication() {
  if (stop_event_) SetEvent(stop_event_.get());
  std::unique_lock<std::mutex> guard(in_flight_lock_);
  in_flight_done_.wait(guard, [&] { return in_flight_ == 0; });
}

std::uint32_t DeviceIoCommunication::Send(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                                          DWORD* bytes_returned, LPOVERLAPPED overlapped) {
  if (!device_) return ERROR_INVALID_HANDLE;
  DWORD returned = 0;
  if (bytes_returned) *bytes_returned = 0;
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  const BOOL ok = api->DeviceIoControl(device_, code, const_cast<void*>(in), in_size, out, out_size, &returned,
                                       overlapped);
  if (bytes_returned) *bytes_returned = returned;
  return ok ? ERROR_SUCCESS : api->GetLastError();
}

std::uint32_t DeviceIoCommunication::Send(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                                          DWORD* bytes_returned) {
  return Send(code, in, in_size, out, out_size, bytes_returned, nullptr);
}

std::uint32_t DeviceIoCommunication::Send(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size) {
  return Send(code, in, in_size, out, out_size, nullptr, nullptr);
}

std::uint32_t DeviceIoCommunication::Send(DWORD code, const std::wstring& text) {
  // The driver reads UTF-16 with its terminator.
  std::vector<std::uint8_t> bytes = platform::to_utf16le(text);
  bytes.push_back(0);
  bytes.push_back(0);
  return Send(code, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, 0, nullptr, nullptr);
}

std::uint32_t DeviceIoCommunication::Send(DWORD code) { return Send(code, nullptr, 0, nullptr, 0, nullptr, nullptr); }

std::shared_future<IDeviceIoCommunication::AsyncResult> DeviceIoCommunication::SendAsync(DWORD code, const void* in,
                                                                                        DWORD in_size, void* out,
                                                                                        DWORD out_size) {
  {
    std::lock_guard<std::mutex> guard(in_flight_lock_);
    ++in_flight_;
  }
  return std::async(std::launch::async,
                    [this, code, in, in_size, out, out_size] {
                      AsyncResult result;
                      DWORD returned = 0;
                      result.error = SendOverlapped(code, in, in_size, out, out_size, &returned);
                      result.bytes_returned = returned;
                      // The destructor may run as soon as the count drops: nothing of this object after it.
                      std::lock_guard<std::mutex> guard(in_flight_lock_);
                      if (--in_flight_ == 0) in_flight_done_.notify_all();
                      return result;
                    })
      .share();
}

std::uint32_t DeviceIoCommunication::SendOverlapped(DWORD code, const void* in, DWORD in_size, void* out,
                                                    DWORD out_size, DWORD* bytes_returned,
                                                    const std::vector<HANDLE>& wait_handles) {
  if (bytes_returned) *bytes_returned = 0;
  const wrappers::win_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return ::GetLastError();
  const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  DWORD returned = 0;
  if (!api->DeviceIoControl(device_, code, const_cast<void*>(in), in_size, out, out_size, &returned, &overlapped)) {
    const DWORD error = api->GetLastError();
    if (error != ERROR_IO_PENDING && error != ERROR_OPERATION_ABORTED) return error;
  }
  std::vector<HANDLE> handles{event.get(), stop_event_.get()};
  handles.insert(handles.end(), wait_handles.begin(), wait_handles.end());
  const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
  if (waited == WAIT_FAILED) return ::GetLastError();
  DWORD transferred = 0;
  if (waited != WAIT_OBJECT_0) {
    // The OVERLAPPED lives on this stack: the control must be over before it goes.
    api->CancelIoEx(Borrowed(device_), &overlapped);
    api->GetOverlappedResult(device_, &overlapped, &transferred, TRUE);
    return kRequestAborted;
  }
  const BOOL ok = api->GetOverlappedResult(device_, &overlapped, &transferred, TRUE);
  if (bytes_returned) *bytes_returned = transferred;
  if (ok) return ERROR_SUCCESS;
  // A failed control answers its error, never success: an observer would take its buffer for an answer.
  const DWORD error = api->GetLastError();
  if (error == ERROR_OPERATION_ABORTED) return kRequestAborted;
  return error == ERROR_SUCCESS ? kInternalError : error;
}

std::uint32_t DeviceIoCommunication::SendOverlapped(DWORD code, const void* in, DWORD in_size, void* out,
                                                    DWORD out_size, DWORD* bytes_returned) {
  return SendOverlapped(code, in, in_size, out, out_size, bytes_returned, {});
}

}  // namespace plx::driver_bridge::detail
