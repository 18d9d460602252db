// The shutdown parameters of the calling process, held in its process table entry so that the machine's
// shutdown (and a test in another process) sees the order every process asked for.
#include "platform/objects/detail/kernel_region.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"

using namespace plx::platform::detail;

namespace {

constexpr DWORD k_highest_level = 0x4FF;

}  // namespace

BOOL WINAPI GetProcessShutdownParameters(LPDWORD lpdwLevel, LPDWORD lpdwFlags) {
  if (!lpdwLevel || !lpdwFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  const shared_process* self = self_process(lock.region());
  if (!self) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpdwLevel = self->shutdown_level;
  *lpdwFlags = self->shutdown_flags;
  return TRUE;
}

BOOL WINAPI SetProcessShutdownParameters(DWORD dwLevel, DWORD dwFlags) {
  if (dwLevel > k_highest_level || (dwFlags & ~SHUTDOWN_NORETRY) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  shared_process* self = self_process(lock.region());
  if (!self) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  self->shutdown_level = dwLevel;
  self->shutdown_flags = dwFlags;
  return TRUE;
}
