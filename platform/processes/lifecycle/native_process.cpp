// The native process queries, the WOW64 entry points and ReadProcessMemory over the simulated address space.
#include <cstring>

#include "platform/memory/detail/process_memory.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/native.h"
#include "platform/processes/processes.h"
#include "platform/machine/system_info/system_info.h"

namespace {

namespace detail = plx::platform::detail;
namespace native = plx::platform::native;

constexpr DWORD k_query_rights = PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;

// The facts of the process behind a handle, or the status that says why not.
NTSTATUS facts_of(HANDLE process, DWORD rights, detail::process_facts& facts) {
  detail::process_identity id;
  if (!detail::process_identity_of(process, rights, id)) {
    return GetLastError() == ERROR_ACCESS_DENIED ? STATUS_ACCESS_DENIED : STATUS_INVALID_HANDLE;
  }
  return detail::facts_of_process(id, facts) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

ULONG_PTR affinity_mask() {
  const DWORD n = plx::platform::current_machine().profile().processors;
  return n >= 64 ? ~ULONG_PTR{0} : (ULONG_PTR{1} << n) - 1;
}

template <typename T>
NTSTATUS answer(const T& value, PVOID info, ULONG length, PULONG return_length) {
  if (return_length) *return_length = sizeof(T);
  if (length != sizeof(T)) return STATUS_INFO_LENGTH_MISMATCH;
  if (!info) return STATUS_ACCESS_VIOLATION;
  std::memcpy(info, &value, sizeof(T));
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS NTAPI NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS info_class, PVOID info, ULONG length,
                                         PULONG return_length) {
  if (info_class != ProcessBasicInformation && info_class != ProcessWow64Information &&
      info_class != ProcessProtectionInformation) {
    return STATUS_INVALID_INFO_CLASS;
  }
  detail::process_facts facts;
  if (const NTSTATUS s = facts_of(process, k_query_rights, facts); s != STATUS_SUCCESS) return s;
  switch (info_class) {
    case ProcessBasicInformation: {
      PROCESS_BASIC_INFORMATION pbi{};
      pbi.ExitStatus = static_cast<NTSTATUS>(facts.exit_code);
      pbi.PebBaseAddress = reinterpret_cast<PVOID>(facts.wow64 ? native::k_peb32 : native::k_peb64);
      pbi.AffinityMask = affinity_mask();
      pbi.BasePriority = 8;
      pbi.UniqueProcessId = facts.pid;
      pbi.InheritedFromUniqueProcessId = facts.parent_pid;
      return answer(pbi, info, length, return_length);
    }
    case ProcessWow64Information: {
      const ULONG_PTR peb32 = facts.wow64 ? native::k_peb32 : 0;
      return answer(peb32, info, length, return_length);
    }
    default: {
      const UCHAR protection = 0;
      return answer(protection, info, length, return_length);
    }
  }
}

NTSTATUS NTAPI NtWow64QueryInformationProcess64(HANDLE process, PROCESSINFOCLASS info_class, PVOID info,
                                                ULONG length, PULONG return_length) {
  if (info_class != ProcessBasicInformation) return STATUS_INVALID_INFO_CLASS;
  detail::process_facts facts;
  if (const NTSTATUS s = facts_of(process, k_query_rights, facts); s != STATUS_SUCCESS) return s;
  PROCESS_BASIC_INFORMATION64 pbi{};
  pbi.ExitStatus = static_cast<NTSTATUS>(facts.exit_code);
  pbi.PebBaseAddress = native::k_peb64;
  pbi.AffinityMask = affinity_mask();
  pbi.BasePriority = 8;
  pbi.UniqueProcessId = facts.pid;
  pbi.InheritedFromUniqueProcessId = facts.parent_pid;
  return answer(pbi, info, length, return_length);
}

NTSTATUS NTAPI NtWow64ReadVirtualMemory64(HANDLE process, ULONGLONG address, PVOID buffer, ULONGLONG size,
                                          ULONGLONG* bytes_read) {
  if (bytes_read) *bytes_read = 0;
  detail::process_facts facts;
  if (const NTSTATUS s = facts_of(process, PROCESS_VM_READ, facts); s != STATUS_SUCCESS) return s;
  if (size == 0) return STATUS_SUCCESS;
  if (!buffer) return STATUS_ACCESS_VIOLATION;
  const std::size_t got = detail::read_process_memory(facts, address, buffer, static_cast<std::size_t>(size));
  if (bytes_read) *bytes_read = got;
  return got == size ? STATUS_SUCCESS : STATUS_PARTIAL_COPY;
}

NTSTATUS NTAPI NtWow64GetNativeSystemInformation(SYSTEM_INFORMATION_CLASS info_class, PVOID info, ULONG length,
                                                 PULONG return_length) {
  SYSTEM_INFO native_info{};
  GetNativeSystemInfo(&native_info);
  switch (info_class) {
    case SystemBasicInformation: {
      SYSTEM_BASIC_INFORMATION basic{};
      basic.TimerResolution = 156250;  // 15.625 ms in 100-ns units
      basic.PageSize = native_info.dwPageSize;
      basic.AllocationGranularity = native_info.dwAllocationGranularity;
      basic.MinimumUserModeAddress = reinterpret_cast<ULONG_PTR>(native_info.lpMinimumApplicationAddress);
      basic.MaximumUserModeAddress = reinterpret_cast<ULONG_PTR>(native_info.lpMaximumApplicationAddress);
      basic.ActiveProcessorsAffinityMask = native_info.dwActiveProcessorMask;
      basic.NumberOfProcessors = static_cast<CHAR>(native_info.dwNumberOfProcessors);
      return answer(basic, info, length, return_length);
    }
    case SystemProcessorInformation: {
      SYSTEM_PROCESSOR_INFORMATION processor{};
      processor.ProcessorArchitecture = native_info.u.s.wProcessorArchitecture;
      processor.ProcessorLevel = native_info.wProcessorLevel;
      processor.ProcessorRevision = native_info.wProcessorRevision;
      processor.MaximumProcessors = static_cast<USHORT>(native_info.dwNumberOfProcessors);
      return answer(processor, info, length, return_length);
    }
    default: return STATUS_INVALID_INFO_CLASS;
  }
}

BOOL WINAPI ReadProcessMemory(HANDLE process, LPCVOID base, LPVOID buffer, SIZE_T size, SIZE_T* bytes_read) {
  if (bytes_read) *bytes_read = 0;
  detail::process_facts facts;
  detail::process_identity id;
  if (!detail::process_identity_of(process, PROCESS_VM_READ, id) || !detail::facts_of_process(id, facts)) {
    return FALSE;
  }
  if (size == 0) return TRUE;
  if (!buffer) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const std::size_t got =
      detail::read_process_memory(facts, reinterpret_cast<std::uintptr_t>(base), buffer, size);
  if (bytes_read) *bytes_read = got;
  if (got == size) return TRUE;
  SetLastError(ERROR_PARTIAL_COPY);
  return FALSE;
}
