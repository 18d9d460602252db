#include <string>

#include "base/environment/environment.h"
#include "base/root/entry_points.h"
#include "framework/strings/conversions.h"
#include "platform/modules/modules.h"
#include "platform/processes/structured_exceptions.h"
#include "platform/processes/threads/threads.h"

namespace plx::environment {

namespace {

// The exception debuggers read thread names from, and its parameter block.
constexpr DWORD k_thread_naming_exception = 0x406D1388;
constexpr ULONG_PTR k_thread_naming_type = 0x1000;

LONG NTAPI handle_here(EXCEPTION_POINTERS*, void*) { return EXCEPTION_EXECUTE_HANDLER; }

}  // namespace

HRESULT set_thread_description(HANDLE thread, const std::wstring& name) {
  using set_description = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  set_description set = nullptr;
  root::detail::resolve_entry(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription", set);
  if (set) {
    return set(thread, name.c_str());
  }
  const std::string utf8 = strings::to_narrow_utf8(name);
  const ULONG_PTR parameters[4] = {k_thread_naming_type, reinterpret_cast<ULONG_PTR>(utf8.c_str()),
                                   static_cast<ULONG_PTR>(GetThreadId(thread)), 0};
  platform::raise_in_frame(k_thread_naming_exception, 0, 4, parameters, handle_here, nullptr);
  return S_OK;
}

}  // namespace plx::environment
