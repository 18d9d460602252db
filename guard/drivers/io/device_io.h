// What the driver objects hand their callers for I/O controls: a communication object on one open device
// handle (IDeviceIoCommunication: synchronous, overlapped and asynchronous sends) and an observer
// (IDeviceIoObserver) that keeps one control per code pending at the driver and hands each answer to a
// callback, the usual way for a driver to push events to user mode. Results are Windows error codes, 0 for
// success.
//
// Thread safety: sends from any number of threads at once; each observer's handler runs on its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "framework/mi/interfaces.h"
#include "platform/base/types.h"

namespace plx::driver_bridge {

class IDeviceIoCommunication : public virtual mi::IExportable {
 public:
  struct AsyncResult {
    std::uint32_t error = 0;
    std::uint32_t bytes_returned = 0;
  };

  virtual std::uint32_t Send(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                             DWORD* bytes_returned, LPOVERLAPPED overlapped) = 0;
  virtual std::uint32_t Send(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                             DWORD* bytes_returned) = 0;
  virtual std::uint32_t Send(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size) = 0;
  // The text as UTF-16 with its terminating null, no output.
  virtual std::uint32_t Send(DWORD code, const std::wstring& text) = 0;
  virtual std::uint32_t Send(DWORD code) = 0;
  // Runs the second SendOverlapped on a pool thread; the buffers must stay valid until the future is ready.
  virtual std::shared_future<AsyncResult> SendAsync(DWORD code, const void* in, DWORD in_size, void* out,
                                                    DWORD out_size) = 0;
  // Overlapped, waiting until the control completes, the object is destroyed or one of `wait_handles` is
  // signalled (then the control is cancelled and the answer is 1235).
  virtual std::uint32_t SendOverlapped(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                                       DWORD* bytes_returned, const std::vector<HANDLE>& wait_handles) = 0;
  virtual std::uint32_t SendOverlapped(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                                       DWORD* bytes_returned) = 0;
};

class IDeviceIoObserver : public virtual mi::IExportable {
 public:
  using InputProvider = std::function<std::vector<std::uint8_t>()>;
  using OutputHandler = std::function<void(const std::vector<std::uint8_t>&)>;

  // One observer thread per code; a second call with a code already observed changes nothing.
  virtual void Observe(DWORD code, InputProvider input, OutputHandler output, std::int32_t output_size) = 0;
  virtual void Observe(DWORD code, OutputHandler output, std::int32_t output_size) = 0;
};

}  // namespace plx::driver_bridge
