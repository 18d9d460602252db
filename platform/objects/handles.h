// The process's handle table: HANDLE values (multiples of 4, from 4 up) naming shared kernel-object proxies.
// Duplicating a handle shares the proxy, as Windows shares the object; the proxy's destructor releases what
// it holds when the last handle to it closes. CloseHandle and DuplicateHandle are here; each family derives
// its objects from plx::platform::detail::object.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/base/types.h"

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;
constexpr DWORD HANDLE_FLAG_INHERIT = 0x00000001;
constexpr DWORD HANDLE_FLAG_PROTECT_FROM_CLOSE = 0x00000002;

BOOL WINAPI CloseHandle(HANDLE handle);
BOOL WINAPI DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, LPHANDLE target,
                            DWORD desired_access, BOOL inherit, DWORD options);
BOOL WINAPI GetHandleInformation(HANDLE handle, LPDWORD flags);
BOOL WINAPI SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags);

// Pseudo handles of the current process and thread.
HANDLE WINAPI GetCurrentProcess();
HANDLE WINAPI GetCurrentThread();

namespace plx::platform::detail {

enum class object_kind {
  file,
  pipe,
  event,
  mutex,
  semaphore,
  thread,
  process,
  file_mapping,
  token,
  device,
  change_notification,
  other,
};

class waitable;

class object {
 public:
  virtual ~object() = default;
  virtual object_kind kind() const = 0;
  // The object as one a thread can wait on (detail/waitable.h), or null: what a dynamic_cast would say, for
  // every wait and event call, at the cost of one virtual call.
  virtual waitable* as_waitable() { return nullptr; }
  // Access rights granted when the handle was opened.
  ACCESS_MASK access = 0;
};

// Adds an object to the table; returns its new handle, or nullptr (last error 8) when the table is full.
HANDLE insert_handle(std::shared_ptr<object> obj, bool inheritable = false);
// Adds an object under a given value (a handle a child inherited keeps its parent's value); false when
// the value is taken or no handle value.
bool insert_handle_at(HANDLE handle, std::shared_ptr<object> obj, bool inheritable);
// The object behind a handle; nullptr (last error 6) for a closed, pseudo or unknown handle.
std::shared_ptr<object> lookup_handle(HANDLE handle);
template <typename T>
std::shared_ptr<T> lookup_handle_as(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookup_handle(handle));
}
// Removes a handle; false (last error 6) when it was not open.
bool remove_handle(HANDLE handle);
bool handle_inheritable(HANDLE handle);

// Visits every open handle (for inheritance into a child process).
void for_each_handle(const std::function<void(HANDLE, const std::shared_ptr<object>&, bool inheritable)>& visit);

// Objects behind the pseudo handles (current process, current thread), registered by the family that owns
// them; DuplicateHandle and the wait functions resolve pseudo handles through them. resolve_pseudo_handle
// returns nullptr (last error 6) for a value that is no pseudo handle or has no resolver.
void register_pseudo_handle(HANDLE pseudo, std::function<std::shared_ptr<object>()> resolve);
std::shared_ptr<object> resolve_pseudo_handle(HANDLE pseudo);
bool is_pseudo_handle(HANDLE handle);

inline const HANDLE k_current_process = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
inline const HANDLE k_current_thread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

}  // namespace plx::platform::detail
