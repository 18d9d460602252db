// A device for tests: prepared answers per control code, and a record of every call.
#include <algorithm>
#include <cstring>

#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"

namespace plx::platform {

void scripted_device::answer(DWORD code, std::vector<BYTE> output, DWORD error) {
  std::lock_guard<std::mutex> g(lock_);
  replies_[code] = reply{std::move(output), error};
}

void scripted_device::refuse_open(DWORD error) {
  std::lock_guard<std::mutex> g(lock_);
  open_error_ = error;
}

std::vector<scripted_device::call> scripted_device::calls() const {
  std::lock_guard<std::mutex> g(lock_);
  return calls_;
}

void scripted_device::hold(DWORD code) {
  std::lock_guard<std::mutex> g(lock_);
  held_codes_.push_back(code);
}

std::vector<std::shared_ptr<device_request>> scripted_device::held() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::shared_ptr<device_request>> open;
  for (const auto& request : held_) {
    if (!request->completed()) open.push_back(request);
  }
  return open;
}

int scripted_device::cancels() const {
  std::lock_guard<std::mutex> g(lock_);
  return cancels_;
}

DWORD scripted_device::begin_io_control(const std::shared_ptr<device_request>& request, const void* in,
                                        DWORD in_size, void* out, DWORD& bytes) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (std::find(held_codes_.begin(), held_codes_.end(), request->code()) != held_codes_.end()) {
      const auto* input = static_cast<const BYTE*>(in);
      calls_.push_back(call{request->code(), input ? std::vector<BYTE>(input, input + in_size) : std::vector<BYTE>{},
                            request->output_size()});
      std::erase_if(held_, [](const auto& r) { return r->completed(); });
      held_.push_back(request);
      return ERROR_IO_PENDING;
    }
  }
  return io_control(request->code(), in, in_size, out, request->output_size(), bytes);
}

void scripted_device::cancelled(const std::shared_ptr<device_request>& request) {
  std::lock_guard<std::mutex> g(lock_);
  ++cancels_;
  std::erase_if(held_, [&](const auto& r) { return r == request; });
}

int scripted_device::opens() const {
  std::lock_guard<std::mutex> g(lock_);
  return opens_;
}

DWORD scripted_device::open(DWORD, DWORD) {
  std::lock_guard<std::mutex> g(lock_);
  if (open_error_ != ERROR_SUCCESS) return open_error_;
  ++opens_;
  return ERROR_SUCCESS;
}

DWORD scripted_device::io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                                  DWORD& bytes_returned) {
  std::lock_guard<std::mutex> g(lock_);
  const auto* input = static_cast<const BYTE*>(in);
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
  if (r.error == ERROR_MORE_DATA) {
    const DWORD n = out_size < size ? out_size : size;
    if (n) std::memcpy(out, r.output.data(), n);
    bytes_returned = n;
  }
  return r.error;
}

}  // namespace plx::platform
