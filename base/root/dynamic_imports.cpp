// The dynamic-imports level: entry points resolved by name, the native machine and architecture, the
// processor counts, the self-protection device and the mapping lock.
#include <clocale>
#include <new>

#include "base/root/brand.h"
#include "base/root/entry_points.h"
#include "base/root/levels_state.h"
#include "base/root/locks.h"
#include "base/root/os_version.h"
#include "base/root/queries/system_queries.h"
#include "base/root/root_init.h"
#include "base/root/root_state.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/machine/system_info/system_info.h"

namespace plx::root {

namespace levels {
LONG dynamic_count = 0;
HANDLE self_protection_device = INVALID_HANDLE_VALUE;
CRITICAL_SECTION* mapping_lock = nullptr;
std::map<void*, HANDLE>* view_registry = nullptr;
}  // namespace levels

namespace {

using detail::resolve_entry;

USHORT architecture_of_machine(USHORT machine) {
  switch (machine) {
    case 0x0200: return 6;   // IA-64
    case 0x0284: return 7;
    case 0x8664: return 9;   // x64
    case 0xAA64: return 12;  // Arm64
    default: return 0;
  }
}

void detect_native_machine(HMODULE kernel) {
  using is_wow64_2 = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  using is_wow64 = BOOL(WINAPI*)(HANDLE, BOOL*);
  is_wow64_2 query2 = nullptr;
  is_wow64 query = nullptr;
  resolve_entry(kernel, "IsWow64Process2", query2);
  if (query2) {
    USHORT process_machine = 0, native_machine = 0;
    if (query2(GetCurrentProcess(), &process_machine, &native_machine) && process_machine != 0) {
      NativeMachine = native_machine;
      NativeArchitecture = architecture_of_machine(native_machine);
    }
  } else {
    resolve_entry(kernel, "IsWow64Process", query);
    BOOL wow64 = FALSE;
    if (query && query(GetCurrentProcess(), &wow64) && wow64) {
      NativeMachine = 0x8664;
      NativeArchitecture = architecture_of_machine(NativeMachine);
    }
  }
  if (NativeMachine != 0) resolve_entry(kernel, "Wow64EnableWow64FsRedirection", NtImports.Wow64EnableWow64FsRedirection);
}

void resolve_native(HMODULE ntdll) {
  nt_imports_record& n = NtImports;
  resolve_entry(ntdll, "RtlNtStatusToDosError", n.RtlNtStatusToDosError);
  resolve_entry(ntdll, "RtlInitUnicodeString", n.RtlInitUnicodeString);
  resolve_entry(ntdll, "NtCreateFile", n.NtCreateFile);
  resolve_entry(ntdll, "NtReadFile", n.NtReadFile);
  resolve_entry(ntdll, "NtWriteFile", n.NtWriteFile);
  resolve_entry(ntdll, "NtQueryInformationFile", n.NtQueryInformationFile);
  resolve_entry(ntdll, "NtSetInformationFile", n.NtSetInformationFile);
  resolve_entry(ntdll, "NtFsControlFile", n.NtFsControlFile);
  resolve_entry(ntdll, "NtDeviceIoControlFile", n.NtDeviceIoControlFile);
  resolve_entry(ntdll, "NtWaitForSingleObject", n.NtWaitForSingleObject);
  resolve_entry(ntdll, "NtClose", n.NtClose);
  resolve_entry(ntdll, "NtQueryObject", n.NtQueryObject);
  resolve_entry(ntdll, "NtQueryInformationProcess", n.NtQueryInformationProcess);
}

// The native system's information classes under WOW64, in the layout of this build.
struct native_processor_information {
  USHORT architecture, level, revision, maximum_processors;
  ULONG feature_bits;
};
struct native_basic_information {
  ULONG reserved, timer_resolution, page_size, physical_pages, lowest_page, highest_page, allocation_granularity;
  ULONG_PTR minimum_address, maximum_address, active_processors;
  CHAR processors;
};

void detect_native_system() {
  const auto query = NtImports.NtWow64GetNativeSystemInformation;
  if (!DetectNativeArchitecture() && NativeArchitecture == 0 && query) {
    native_processor_information processor{};
    if (query(1, &processor, sizeof processor, nullptr) == 0) NativeArchitecture = processor.architecture;
  }
  if (query) {
    native_basic_information basic{};
    if (query(0, &basic, sizeof basic, nullptr) == 0 && basic.processors > 0)
      SystemFacts.processors = static_cast<DWORD>(static_cast<unsigned char>(basic.processors));
  }
}

// The self-protection device: "\\.\" and the branded "plxSP"; left invalid when it cannot be opened.
HANDLE open_self_protection_device() {
  wchar_t name[17];
  MakeBrandedName(BrandPrefix(), name, 17, L"plxSP");
  HANDLE device = INVALID_HANDLE_VALUE;
  OpenDevice(&device, name);
  return device;
}

void release_dynamic_imports_locked() {
  using namespace levels;
  if (dynamic_count <= 0) {
    dynamic_count = 0;
    return;
  }
  if (--dynamic_count != 0) return;
  detail::delete_critical_section(mapping_lock);
  if (self_protection_device != INVALID_HANDLE_VALUE) CloseHandle(self_protection_device);
  self_protection_device = INVALID_HANDLE_VALUE;
  delete view_registry;
  view_registry = nullptr;
}

DWORD start_dynamic_imports(int mode) {
  using namespace levels;
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  detect_native_machine(kernel);
  resolve_entry(kernel, "GetLogicalProcessorInformationEx", NtImports.GetLogicalProcessorInformationEx);
  if (OsVersion >= 15) resolve_entry(kernel, "PrefetchVirtualMemory", NtImports.PrefetchVirtualMemory);
  resolve_native(ntdll);

  view_registry = new (std::nothrow) std::map<void*, HANDLE>();
  if (!view_registry) return ERROR_NOT_ENOUGH_MEMORY;

  resolve_entry(ntdll, "RtlGetVersion", NtImports.RtlGetVersion);
  resolve_entry(ntdll, "RtlPcToFileHeader", NtImports.RtlPcToFileHeader);
  resolve_entry(ntdll, "NtWow64QueryInformationProcess64", NtImports.NtWow64QueryInformationProcess64);
  resolve_entry(ntdll, "NtWow64ReadVirtualMemory64", NtImports.NtWow64ReadVirtualMemory64);
  resolve_entry(ntdll, "NtWow64GetNativeSystemInformation", NtImports.NtWow64GetNativeSystemInformation);
  detect_native_system();

  if (!(mode & 1)) self_protection_device = open_self_protection_device();
  if (SystemFacts.processors == 0) SystemFacts.processors = 1;
  CountProcessors();

  DefaultSecurityAttributes.nLength = sizeof(SECURITY_ATTRIBUTES);
  DefaultSecurityAttributes.lpSecurityDescriptor = nullptr;  // the process token's default security
  DefaultSecurityAttributes.bInheritHandle = FALSE;

  mapping_lock = detail::new_critical_section();
  if (!mapping_lock) return ERROR_NOT_ENOUGH_MEMORY;
  if (!(mode & 1)) std::setlocale(LC_ALL, "");
  return 0;
}

}  // namespace

DWORD InitDynamicImports(int mode) {
  using namespace levels;
  if (!core_lock) {
    if (const DWORD error = InitCore(1)) return error;
  }
  EnterCriticalSection(core_lock);
  DWORD result = 0;
  if (++dynamic_count == 1) {
    result = start_dynamic_imports(mode);
    if (result != 0) release_dynamic_imports_locked();
  }
  LeaveCriticalSection(core_lock);
  return result;
}

DWORD ReleaseDynamicImports() {
  using namespace levels;
  if (!core_lock) {
    dynamic_count = 0;
    return 0;
  }
  EnterCriticalSection(core_lock);
  release_dynamic_imports_locked();
  LeaveCriticalSection(core_lock);
  return 0;
}

LONG DynamicImportsReferenceCount() { return levels::dynamic_count; }
HANDLE SelfProtectionDevice() { return levels::self_protection_device; }

}  // namespace plx::root
