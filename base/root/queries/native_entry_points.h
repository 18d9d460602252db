// What the process queries share: entry points of the system's kernel and native modules, looked up by name
// on every use (each may be absent: an older system, or a process outside WOW64; callers check before
// calling), the conversion of native statuses, and a process handle that closes itself.
//
// Thread safety: may be called from any thread.
#pragma once

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "platform/processes/processes.h"

namespace plx::root::queries_detail {

template <typename Function>
Function module_entry(const wchar_t* module_name, const char* name) {
  HMODULE module = GetModuleHandleW(module_name);
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

template <typename Function>
Function ntdll_entry(const char* name) {
  return module_entry<Function>(L"ntdll.dll", name);
}

// The Windows error of a native status (ERROR_GEN_FAILURE should the converter be missing).
inline DWORD status_to_error(NTSTATUS status) {
  const auto convert = ntdll_entry<decltype(&RtlNtStatusToDosError)>("RtlNtStatusToDosError");
  return convert ? convert(status) : ERROR_GEN_FAILURE;
}

// A process opened with `access`, or with `fallback` when that is denied.
class process_handle {
 public:
  process_handle(DWORD process_id, DWORD access, DWORD fallback) {
    handle_ = OpenProcess(access, FALSE, process_id);
    if (!handle_ && GetLastError() == ERROR_ACCESS_DENIED) handle_ = OpenProcess(fallback, FALSE, process_id);
  }
  ~process_handle() {
    if (handle_) CloseHandle(handle_);  // a failure to close changes no result
  }
  process_handle(const process_handle&) = delete;
  process_handle& operator=(const process_handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace plx::root::queries_detail
