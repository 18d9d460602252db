// What an SC_HANDLE of this process names: the manager, or one registered service (by name and record id,
// so that a handle to a deleted service never reaches a new one of the same name), with the rights it was
// opened with. Handles are checked against the process's live set before use.
//
// Thread safety: the live set is locked; a handle's fields never change after it is made.
#pragma once

#include <cstdint>
#include <string>

#include "platform/services/detail/service_table.h"
#include "platform/base/errors.h"
#include "platform/services/service_manager/services.h"

struct SC_HANDLE__ {
  bool manager = false;
  DWORD access = 0;
  std::wstring name;
  std::uint64_t id = 0;
};

namespace plx::platform::detail {

SC_HANDLE make_service_handle(bool manager, DWORD access, std::wstring name, std::uint64_t id);
// ERROR_INVALID_HANDLE unless `h` is a live handle of the kind; ERROR_ACCESS_DENIED without `needed`.
bool check_service_handle(SC_HANDLE h, bool manager, DWORD needed);
// The record a service handle names (lock held); ERROR_SERVICE_MARKED_FOR_DELETE as the last error when
// it was deleted.
shared_service* service_of(service_region& r, SC_HANDLE h);

// Sets the last error and answers FALSE.
inline BOOL service_fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace plx::platform::detail
