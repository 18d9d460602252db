// The handle count of the calling process, the machine's process ids, the loader's global flags and the
// worker factories the machine does not have.
#include "platform/processes/process_diagnostics.h"

#include <atomic>
#include <vector>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/processes/processes.h"

namespace {

std::atomic<ULONG> g_global_flags{0};

}  // namespace

BOOL WINAPI GetProcessHandleCount(HANDLE process, PDWORD handle_count) {
  if (!handle_count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process != GetCurrentProcess() && GetProcessId(process) != GetCurrentProcessId()) {
    if (GetProcessId(process) == 0) return FALSE;  // GetProcessId set the error
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  DWORD count = 0;
  plx::platform::detail::for_each_handle(
      [&count](HANDLE, const std::shared_ptr<plx::platform::detail::object>&, bool) { ++count; });
  *handle_count = count;
  return TRUE;
}

BOOL WINAPI K32EnumProcesses(DWORD* process_ids, DWORD cb, DWORD* bytes_returned) {
  if (!process_ids || !bytes_returned) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const std::vector<plx::platform::process_info> processes = plx::platform::list_processes();
  const std::size_t room = cb / sizeof(DWORD);
  std::size_t stored = 0;
  for (; stored < processes.size() && stored < room; ++stored) process_ids[stored] = processes[stored].pid;
  *bytes_returned = static_cast<DWORD>(stored * sizeof(DWORD));
  return TRUE;
}

ULONG NTAPI RtlGetNtGlobalFlags() { return g_global_flags.load(); }

void plx_set_nt_global_flags(ULONG flags) { g_global_flags.store(flags); }

NTSTATUS NTAPI NtCreateWorkerFactory(PHANDLE worker_factory, ACCESS_MASK, PVOID, HANDLE, HANDLE, PVOID, PVOID, ULONG,
                                     SIZE_T, SIZE_T) {
  if (worker_factory) *worker_factory = nullptr;
  return STATUS_NOT_SUPPORTED;
}
