#include "base/module_identity/nt_status.h"

#include "base/module_identity/version_resource.h"
#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/structured_exceptions.h"

namespace plx::module_identity {

namespace {

using status_to_error = ULONG(NTAPI*)(NTSTATUS status);

constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;  // what ntdll answers for a status it does not know
constexpr DWORD ERROR_NOACCESS = 998;

// The statuses this library produces, for a machine whose ntdll does not export the conversion.
DWORD known_status_to_error(NTSTATUS status) {
  switch (static_cast<DWORD>(status)) {
    case 0:
      return ERROR_SUCCESS;
    case static_cast<DWORD>(STATUS_INVALID_PARAMETER):
      return ERROR_INVALID_PARAMETER;
    case static_cast<DWORD>(STATUS_NOT_FOUND):
      return ERROR_NOT_FOUND;
    case EXCEPTION_ACCESS_VIOLATION:
      return ERROR_NOACCESS;
    default:
      return ERROR_MR_MID_NOT_FOUND;
  }
}

}  // namespace

DWORD nt_status_to_windows_error(NTSTATUS status) {
  static const status_to_error convert = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<status_to_error>(
                       reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                 : nullptr;
  }();
  return convert ? convert(status) : known_status_to_error(status);
}

}  // namespace plx::module_identity
