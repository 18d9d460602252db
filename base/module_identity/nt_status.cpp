#include "base/module_identity/nt_status.h"

#include "platform/base/errors.h"
#include "platform/modules/modules.h"

namespace plx::module_identity {

namespace {

using status_to_error = ULONG(NTAPI*)(NTSTATUS status);

constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;  // what ntdll answers for a status it does not know

}  // namespace

DWORD nt_status_to_windows_error(NTSTATUS status) {
  static const status_to_error convert = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<status_to_error>(
                       reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                 : nullptr;
  }();
  return convert ? convert(status) : ERROR_MR_MID_NOT_FOUND;
}

}  // namespace plx::module_identity
