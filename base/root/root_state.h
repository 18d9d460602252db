// Process-wide state that the root library's levels publish: processor features, OS facts, allocation
// hooks, the resolved kernel and native entry points, mapping parameters and the default security
// attributes. All of it lives in static storage, zero at load.
//
// Threading: the values are written by the level starts (the core and dynamic imports, under their locks)
// and by init_digest_engines, and read without locks afterwards; concurrent writers write the same values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/root/cpu_features.h"
#include "platform/base/types.h"

namespace plx::root {

struct cpu_info_record {
  CpuFeatures features;
  DWORD page_size = 0;
};
extern cpu_info_record CpuInfo;

// A callback with its user data, run by the handler invoker of the allocation hooks.
struct handler_record {
  DWORD (*callback)(void* user_data);
  void* user_data;
};

struct allocation_hooks_record {
  void* (*allocate)(std::size_t bytes);
  void (*free)(void* memory);
  // 0 or the last error; 87 without an address pointer or size.
  DWORD (*virtual_allocate)(void** base, SIZE_T size, DWORD allocation_type, DWORD protect);
  // 0 or the last error; 87 without an address. A release passes size 0 on.
  DWORD (*virtual_free)(void* address, SIZE_T size, DWORD free_type);
  // The callback's result, 160 when the record or its callback is missing.
  DWORD (*invoke_handler)(const handler_record* record);
};
extern allocation_hooks_record AllocationHooks;
// Installs the runtime's heap and the virtual-memory wrappers.
void install_allocation_hooks();

// Entry points resolved by name; each may be null and every user checks it. Those whose callers are not
// part of this library are kept untyped until their users give them a type.
struct nt_imports_record {
  // kernel32
  BOOLEAN(WINAPI* Wow64EnableWow64FsRedirection)(BOOLEAN enable);
  BOOL(WINAPI* GetLogicalProcessorInformationEx)(int relationship, void* buffer, DWORD* length);
  BOOL(WINAPI* PrefetchVirtualMemory)(HANDLE process, ULONG_PTR entries, void* addresses, ULONG flags);
  // ntdll
  ULONG(NTAPI* RtlNtStatusToDosError)(NTSTATUS status);
  FARPROC RtlInitUnicodeString, NtCreateFile, NtReadFile, NtWriteFile, NtQueryInformationFile,
      NtSetInformationFile, NtFsControlFile, NtDeviceIoControlFile, NtWaitForSingleObject, NtClose;
  FARPROC NtQueryObject;
  FARPROC NtQueryInformationProcess, NtWow64QueryInformationProcess64, NtWow64ReadVirtualMemory64;
  NTSTATUS(NTAPI* NtWow64GetNativeSystemInformation)(ULONG info_class, void* info, ULONG length, ULONG* returned);
  NTSTATUS(NTAPI* RtlGetVersion)(void* version_info);
  void*(NTAPI* RtlPcToFileHeader)(void* pc, void** base);
};
extern nt_imports_record NtImports;

struct mapping_parameters_record {
  DWORD granularity;
  DWORD alignment_mask;  // ~(G - 1) when G is a power of two, else 0
  DWORD power_of_two;    // all ones when G is a power of two, else 0
  DWORD window;          // 60 * G, at most 0xC0000000
  DWORD read_unit;       // 2 * G
};
extern mapping_parameters_record MappingParameters;
mapping_parameters_record compute_mapping_parameters(DWORD granularity);

extern SECURITY_ATTRIBUTES DefaultSecurityAttributes;

// System information of the process; the processor count becomes the native one under WOW64.
struct system_facts_record {
  DWORD page_size;
  DWORD allocation_granularity;
  void* maximum_application_address;
  DWORD processors;
};
extern system_facts_record SystemFacts;

// The OsVersion code (see os_version.h), the native machine and architecture, the processor counts.
extern std::uint8_t OsVersion;
extern USHORT NativeMachine;
extern USHORT NativeArchitecture;
extern DWORD LogicalProcessorCount;
extern DWORD CoreCount;

}  // namespace plx::root
