// DeviceIoCommunication: the communication object on one open device handle of a driver. Built from a bare
// handle (the caller keeps it open) or from a device path and the shared handle it keeps open. Every call
// reaches Windows through the seam (windows_api.h), except the event creation and the multi-object wait of
// the overlapped send.
//
// Destruction sets the stop event, so every overlapped send in progress ends with 1235, and waits until the
// asynchronous sends in flight have returned.
//
// Thread safety: any number of threads may send at once; each overlapped send has its own event and
// OVERLAPPED.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "guard/drivers/io/device_io.h"
#include "guard/drivers/seam/windows_api.h"

namespace plx::driver_bridge::detail {

class DeviceIoCommunication final : public IDeviceIoCommunication {
 public:
  explicit DeviceIoCommunication(HANDLE device);
  DeviceIoCommunication(std::wstring path, SharedFileHandle device);
  ~DeviceIoCommunication() override;
  DeviceIoCommunication(const DeviceIoCommunication&) = delete;
  DeviceIoCommunication& operator=(const DeviceIoCommunication&) = delete;

  const char* ImplementationTypeName() const noexcept override {
    return "plx::driver_bridge::detail::DeviceIoCommunication";
  }
  const std::wstring& Name() const { return name_; }

  std::uint32_t Send(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD* bytes_returned,
                     LPOVERLAPPED overlapped) override;
  std::uint32_t Send(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                     DWORD* bytes_returned) override;
  std::uint32_t Send(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size) override;
  std::uint32_t Send(DWORD code, const std::wstring& text) override;
  std::uint32_t Send(DWORD code) override;
  std::shared_future<AsyncResult> SendAsync(DWORD code, const void* in, DWORD in_size, void* out,
                                            DWORD out_size) override;
  std::uint32_t SendOverlapped(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                               DWORD* bytes_returned, const std::vector<HANDLE>& wait_handles) override;
  std::uint32_t SendOverlapped(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                               DWORD* bytes_returned) override;

 private:
  HANDLE device_;
  std::wstring name_;
  wrappers::win_handle stop_event_;
  SharedFileHandle owner_;
  std::mutex in_flight_lock_;
  std::condition_variable in_flight_done_;
  int in_flight_ = 0;
};

}  // namespace plx::driver_bridge::detail
