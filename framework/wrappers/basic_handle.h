// The one owning wrapper of Windows handles: `basic_handle` holds one handle and closes it through its traits,
// which say what the invalid value is and how a handle of the kind is closed. Move-only; `shared_handle` is
// the reference-counted holder for handles that several owners keep alive.
//
// Closing keeps the thread's last error, so a failed call's error survives the clean-up of its handles.
//
// Threading: a wrapper is used by one thread at a time; a shared_handle's count is thread-safe.
#pragma once

#include <memory>
#include <utility>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"

namespace plx::wrappers {

namespace detail {

// Handles of CreateFileW: INVALID_HANDLE_VALUE on failure.
struct traits_file_handle {
  static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

// Other kernel handles (tokens, processes, threads, events, mappings): null on failure.
struct traits_basic_win_handle {
  static HANDLE invalid() noexcept { return nullptr; }
  static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

// Devices of the suite's drivers, opened like files.
struct traits_driver_device_handle {
  static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

}  // namespace detail

template <class Handle, class Traits>
class basic_handle {
 public:
  basic_handle() noexcept = default;
  explicit basic_handle(Handle handle) noexcept : handle_(handle) {}
  ~basic_handle() { reset(); }
  basic_handle(const basic_handle&) = delete;
  basic_handle& operator=(const basic_handle&) = delete;
  basic_handle(basic_handle&& other) noexcept : handle_(other.release()) {}
  basic_handle& operator=(basic_handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Handle get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != Traits::invalid(); }
  explicit operator bool() const noexcept { return valid(); }
  // Gives the handle up without closing it.
  Handle release() noexcept { return std::exchange(handle_, Traits::invalid()); }
  // Closes the held handle unless it is the invalid value, then holds `handle`.
  void reset(Handle handle = Traits::invalid()) noexcept {
    if (valid()) {
      const DWORD error = GetLastError();
      Traits::close(handle_);
      SetLastError(error);
    }
    handle_ = handle;
  }

 private:
  Handle handle_ = Traits::invalid();
};

using file_handle = basic_handle<HANDLE, detail::traits_file_handle>;
using win_handle = basic_handle<HANDLE, detail::traits_basic_win_handle>;
using driver_device_handle = basic_handle<HANDLE, detail::traits_driver_device_handle>;

template <class Handle, class Traits>
using shared_handle = std::shared_ptr<basic_handle<Handle, Traits>>;

template <class Wrapper>
std::shared_ptr<Wrapper> make_shared_handle(Wrapper&& wrapper) {
  return std::make_shared<Wrapper>(std::move(wrapper));
}

}  // namespace plx::wrappers
