// Scope owner of a kernel handle: closes it on every way out of the scope. The file helpers of the base
// library share it.
//
// Thread safety: an object is used by one thread at a time.
#pragma once

#include <utility>

#include "platform/errors.h"
#include "platform/handles.h"

namespace plx::environment {

class handle_guard {
 public:
  handle_guard() = default;
  explicit handle_guard(HANDLE handle) : handle_(handle) {}
  ~handle_guard() { reset(); }
  handle_guard(const handle_guard&) = delete;
  handle_guard& operator=(const handle_guard&) = delete;
  handle_guard(handle_guard&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  handle_guard& operator=(handle_guard&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }

  HANDLE get() const { return handle_; }
  // Neither INVALID_HANDLE_VALUE nor null.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  explicit operator bool() const { return valid(); }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes the handle held and keeps `handle`; the last error survives the close.
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) {
      const DWORD error = GetLastError();
      CloseHandle(handle_);
      SetLastError(error);
    }
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace plx::environment
