// A device for tests: prepared answers per control code, and a record of every call.
#include <cstring>

#include "platform/services/devices.h"
#include "platform/base/errors.h"

namespace plx::platform {

// A second answer for the same code replaces the first, and an answer is not used up by a call.
void scripted_device::answer(DWORD code, std::vector<BYTE> output, DWORD error) {
  std::lock_guard<std::mutex> g(lock_);
  replies_[code] = reply{std::move(output), error};
}

// ERROR_SUCCESS lets opens through again.
void scripted_device::refuse_open(DWORD error) {
  std::lock_guard<std::mutex> g(lock_);
  open_error_ = error;
}

// Returns a copy, so the caller can read it while other threads go on using the device.
std::vector<scripted_device::call> scripted_device::calls() const {
  std::lock_guard<std::mutex> g(lock_);
  return calls_;
}

int scripted_device::opens() const {
  std::lock_guard<std::mutex> g(lock_);
  return opens_;
}

DWORD scripted_device::open(DWORD, DWORD) {
  std::lock_guard<std::mutex> g(lock_);
  // Refused opens are not counted in opens_.
  if (open_error_ != ERROR_SUCCESS) return open_error_;
  ++opens_;
  return ERROR_SUCCESS;
}

DWORD scripted_device::io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                                  DWORD& bytes_returned) {
  std::lock_guard<std::mutex> g(lock_);
  const auto* input = static_cast<const BYTE*>(in);
  // Recorded before the reply is looked up, so calls that fail below are listed too.
  calls_.push_back(call{code, input ? std::vector<BYTE>(input, input + in_size) : std::vector<BYTE>{}, out_size});
  bytes_returned = 0;
  auto it = replies_.find(code);
  if (it == replies_.end()) return ERROR_INVALID_FUNCTION;
  const reply& r = it->second;
  const DWORD size = static_cast<DWORD>(r.output.size());
  if (r.error == ERROR_SUCCESS) {
    if (out_size < size) return ERROR_INSUFFICIENT_BUFFER;
    if (size) std::memcpy(out, r.output.data(), size);
    bytes_returned = size;
    return ERROR_SUCCESS;
  }
  // Delivers what fits: 10 prepared bytes and a buffer of 4 give 4 bytes along with the error. A
  // success reply copies nothing when the buffer is too small, and other errors return no bytes.
  if (r.error == ERROR_MORE_DATA) {
    const DWORD n = out_size < size ? out_size : size;
    if (n) std::memcpy(out, r.output.data(), n);
    bytes_returned = n;
  }
  return r.error;
}

}  // namespace plx::platform
