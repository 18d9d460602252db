// The dumps the process watcher writes: the watcher dump of the own process (through the dump tool, else in
// process, with full memory forced when asked), the live kernel dump some checks add, the related processes
// dumped after a watcher dump inside the product service, and the raising of a watcher exception whose local
// guard writes the watcher dump with the exception's pointers.
//
// Threading: the watcher thread (the module's dump writing serialises itself).
#pragma once

#include <cstdint>
#include <string>

#include "guard/crash_guard.h"

namespace plx::crashguard::detail {

// The watcher exception codes and the checks they stand for.
namespace WatcherCode {
inline constexpr DWORD Memory = 0xE06D7771;
inline constexpr DWORD Cpu = 0xE06D7772;
inline constexpr DWORD Threads = 0xE06D7773;
inline constexpr DWORD Handles = 0xE06D7774;
inline constexpr DWORD Deadlock = 0xE06D7775;
}  // namespace WatcherCode

void WatcherDump(ICrashGuardModule& module, EXCEPTION_POINTERS* pointers, bool force_full_memory,
                 const std::string& reason);
void WatcherKernelDump(ICrashGuardModule& module);
// Every child of this process and every process running one of the two service executables.
void DumpRelatedProcesses(ICrashGuardModule& module);

// Raises `code` with its parameters inside a guard that writes the watcher dump; then, inside the product
// service, dumps the related processes, and writes the kernel dump when the check asks for one.
void RaiseWatcherException(ICrashGuardModule& module, bool inside_product_service, DWORD code,
                           const ULONG_PTR* parameters, DWORD parameter_count, bool kernel_dump);

// The service executables dumped with the product service: "{prefix}ToolsSvc.exe" and "plxEngSrv.exe".
bool IsRelatedServiceName(const std::wstring& file_name);

}  // namespace plx::crashguard::detail
