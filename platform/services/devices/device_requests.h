// A control, read or write that a simulated device holds pending: the device keeps the request it was handed
// and completes it later, from any thread. Completion copies the answer into the caller's buffer, writes the
// status and the byte count into the caller's OVERLAPPED and sets its event (or wakes the caller that waits on
// a handle opened without FILE_FLAG_OVERLAPPED). CancelIoEx and closing the handle complete what is pending with
// ERROR_OPERATION_ABORTED and then tell the device (simulated_device::cancelled).
//
// Thread safety: every member may be called from any thread; the first completion wins, later ones are
// ignored, so a device may race a cancellation without harm.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/base/types.h"

namespace plx::platform {

class device_request {
 public:
  enum class operation { control, read, write };

  device_request(operation op, DWORD code, void* output, DWORD output_size, LPOVERLAPPED overlapped,
                 std::wstring path);
  device_request(const device_request&) = delete;
  device_request& operator=(const device_request&) = delete;

  operation kind() const { return op_; }
  // The control code (0 for reads and writes).
  DWORD code() const { return code_; }
  // What the handle's path named below the device ("\\.\Dev\a\b" gives "\a\b"; empty for "\\.\Dev").
  const std::wstring& path() const { return path_; }
  DWORD output_size() const { return output_size_; }

  // Completes the request: copies at most output_size() bytes of `output` and records `error` (0 for
  // success) with that count; with `output` null the count says what the device already put in place.
  // False, copying nothing, when the request was already completed or cancelled.
  bool complete(DWORD error, const void* output = nullptr, DWORD size = 0);
  bool completed() const;
  // Waits for the completion; the request's error and byte count.
  DWORD wait(DWORD& bytes) const;

  // Called once after the completion, outside the request's lock (the handle's bookkeeping and completion
  // port); set before the request is handed to the device.
  void on_completion(std::function<void(device_request&, DWORD error, DWORD bytes)> hook);
  LPOVERLAPPED overlapped() const { return overlapped_; }

 private:
  const operation op_;
  const DWORD code_;
  void* const output_;
  const DWORD output_size_;
  LPOVERLAPPED const overlapped_;
  const std::wstring path_;
  mutable std::mutex lock_;
  mutable std::condition_variable done_;
  bool completed_ = false;
  DWORD error_ = 0;
  DWORD bytes_ = 0;
  std::function<void(device_request&, DWORD, DWORD)> hook_;
};

// The OVERLAPPED status of a completion with `error`, as GetOverlappedResult turns it back into the error.
ULONG_PTR overlapped_status_of(DWORD error);

}  // namespace plx::platform
