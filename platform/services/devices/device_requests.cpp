// Requests a device holds pending, their completion, and the cancellation of what a handle has pending.
#include "platform/services/detail/device_requests.h"

#include <algorithm>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/native.h"
#include "platform/files/files.h"
#include "platform/objects/objects.h"

namespace plx::platform {

namespace {

// NTSTATUS_FROM_WIN32: the status that carries a Windows error, as the Windows status-to-error conversion
// turns it back.
constexpr ULONG_PTR k_win32_status = 0xC0070000;

}  // namespace

// ERROR_FILE_NOT_FOUND (2) becomes 0xC0070002. STATUS_CANCELLED goes through ULONG because
// NTSTATUS is signed and would otherwise be sign-extended to 64 bits.
ULONG_PTR overlapped_status_of(DWORD error) {
  if (error == ERROR_SUCCESS) return 0;
  if (error == ERROR_OPERATION_ABORTED) return static_cast<ULONG>(STATUS_CANCELLED);
  return k_win32_status | (error & 0xFFFF);
}

// Keeps the caller's output and overlapped pointers without copying what they point to, so both
// must stay valid until the request has completed.
device_request::device_request(operation op, DWORD code, void* output, DWORD output_size, LPOVERLAPPED overlapped,
                               std::wstring path)
    : op_(op), code_(code), output_(output), output_size_(output_size), overlapped_(overlapped),
      path_(std::move(path)) {}

// The first call wins. A later one returns false and changes nothing, which settles a race between
// the device's answer and a cancellation.
bool device_request::complete(DWORD error, const void* output, DWORD size) {
  std::function<void(device_request&, DWORD, DWORD)> hook;
  DWORD bytes = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (completed_) return false;
    // 10 bytes offered to a buffer of 4 are cut to 4. A null output still counts its bytes, for a
    // device that has already filled the buffer itself.
    bytes = std::min(size, output_size_);
    if (bytes && output && output_) std::memcpy(output_, output, bytes);
    completed_ = true;
    error_ = error;
    bytes_ = bytes;
    if (overlapped_) {
      overlapped_->InternalHigh = bytes;
      // Stored last and with release order, so that a thread that loads the status with acquire
      // order and finds it no longer pending also sees the byte count and the data.
      __atomic_store_n(&overlapped_->Internal, overlapped_status_of(error), __ATOMIC_RELEASE);
    }
    // Moved out here and called after the lock is released, so the hook can use methods that lock
    // the request, such as completed.
    hook = std::move(hook_);
  }
  if (overlapped_ && overlapped_->hEvent) SetEvent(overlapped_->hEvent);
  done_.notify_all();
  if (hook) hook(*this, error, bytes);
  return true;
}

bool device_request::completed() const {
  std::lock_guard<std::mutex> g(lock_);
  return completed_;
}

DWORD device_request::wait(DWORD& bytes) const {
  std::unique_lock<std::mutex> g(lock_);
  done_.wait(g, [&] { return completed_; });
  bytes = bytes_;
  return error_;
}

// Must be set before the request can complete, because complete takes the hook once and does not
// look for it again.
void device_request::on_completion(std::function<void(device_request&, DWORD, DWORD)> hook) {
  std::lock_guard<std::mutex> g(lock_);
  hook_ = std::move(hook);
}

DWORD simulated_device::open_path(const std::wstring&, DWORD, DWORD) { return ERROR_FILE_NOT_FOUND; }

// The base versions of the begin calls answer at once through the plain ones, so a device that
// holds nothing pending need not override them.
DWORD simulated_device::begin_io_control(const std::shared_ptr<device_request>& request, const void* in,
                                         DWORD in_size, void* out, DWORD& bytes) {
  return io_control(request->code(), in, in_size, out, request->output_size(), bytes);
}

DWORD simulated_device::begin_read(const std::shared_ptr<device_request>& request, void* buffer, DWORD& bytes) {
  return read(buffer, request->output_size(), bytes);
}

DWORD simulated_device::begin_write(const std::shared_ptr<device_request>&, const void* buffer, DWORD size,
                                    DWORD& bytes) {
  return write(buffer, size, bytes);
}

void simulated_device::cancelled(const std::shared_ptr<device_request>&) {}

namespace detail {

namespace {

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Completes each request with ERROR_OPERATION_ABORTED and tells the device of those it still held.
void abort_requests(simulated_device& device, const std::vector<std::shared_ptr<device_request>>& requests) {
  for (const auto& request : requests) {
    if (request->complete(ERROR_OPERATION_ABORTED)) device.cancelled(request);
  }
}

}  // namespace

bool device_object::overlapped() const { return flags & FILE_FLAG_OVERLAPPED; }

device_object::~device_object() {
  std::vector<std::shared_ptr<device_request>> open;
  {
    std::lock_guard<std::mutex> g(pending->lock);
    // Emptied under the lock but aborted after it, because each request's completion hook takes
    // the same lock to remove the request.
    open.swap(pending->requests);
  }
  abort_requests(*device, open);
}

BOOL device_transfer(device_object& d, device_request::operation op, DWORD code, const void* in, DWORD in_size,
                     void* out, DWORD out_size, LPDWORD bytes, LPOVERLAPPED overlapped) {
  if (bytes) *bytes = 0;
  // A handle without FILE_FLAG_OVERLAPPED waits for the request; its OVERLAPPED (if any) is only completed.
  const bool asynchronous = d.overlapped() && overlapped;
  if (overlapped) {
    // Marked pending before the device is called, since another thread may complete the request
    // before the begin call returns.
    overlapped->InternalHigh = 0;
    __atomic_store_n(&overlapped->Internal, static_cast<ULONG_PTR>(STATUS_PENDING), __ATOMIC_RELEASE);
    if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
  }
  // A write has no output buffer; its input size limits the count of bytes it can report.
  const DWORD capacity = op == device_request::operation::write ? in_size : out_size;
  auto request = std::make_shared<device_request>(op, code, out, capacity, overlapped, d.path);
  // Listed before the device sees it, so that a completion from another thread finds it to remove.
  std::weak_ptr<device_object::pending_list> list = d.pending;
  // Without an asynchronous call the port stays null and no completion packet is posted.
  std::shared_ptr<completion_target::association> port = asynchronous ? d.completions() : nullptr;
  // Holds the list weakly for two reasons: the device may complete the request after the handle
  // object is gone, and a strong pointer would make a cycle of list, request and hook.
  request->on_completion([list, port](device_request& done, DWORD error, DWORD bytes) {
    if (port) port->post(bytes, done.overlapped(), error);
    auto pending = list.lock();
    if (!pending) return;
    std::lock_guard<std::mutex> g(pending->lock);
    std::erase_if(pending->requests, [&](const auto& r) { return r.get() == &done; });
  });
  {
    std::lock_guard<std::mutex> g(d.pending->lock);
    d.pending->requests.push_back(request);
  }
  DWORD done = 0;
  DWORD error = ERROR_SUCCESS;
  switch (op) {
    case device_request::operation::control: error = d.device->begin_io_control(request, in, in_size, out, done); break;
    case device_request::operation::read: error = d.device->begin_read(request, out, done); break;
    case device_request::operation::write: error = d.device->begin_write(request, in, in_size, done); break;
  }
  if (error != ERROR_IO_PENDING) {
    // Answered at once: the bytes are already in place.
    if (!request->complete(error, nullptr, done)) error = request->wait(done);  // cancelled meanwhile
    // complete limits only the count it stores, so the device's own count is limited here too
    // before the caller gets it.
    done = std::min(done, capacity);
    if (bytes) *bytes = done;
    return error == ERROR_SUCCESS ? TRUE : fail(error);
  }
  if (asynchronous) return fail(ERROR_IO_PENDING);
  // Blocks until another thread completes the request or cancels it, in which case the error is
  // ERROR_OPERATION_ABORTED.
  error = request->wait(done);
  if (bytes) *bytes = done;
  return error == ERROR_SUCCESS ? TRUE : fail(error);
}

BOOL cancel_device_requests(device_object& d, LPOVERLAPPED overlapped) {
  std::vector<std::shared_ptr<device_request>> matching;
  {
    // Only collects under the lock; the completion hooks take it again during the abort.
    std::lock_guard<std::mutex> g(d.pending->lock);
    for (const auto& request : d.pending->requests) {
      if (!overlapped || request->overlapped() == overlapped) matching.push_back(request);
    }
  }
  if (matching.empty()) return fail(ERROR_NOT_FOUND);
  // A request that completes between the search and this call keeps its own result, and the
  // cancellation still answers TRUE.
  abort_requests(*d.device, matching);
  return TRUE;
}

}  // namespace detail

}  // namespace plx::platform
