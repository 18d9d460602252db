// The process side of the system tools: walking the running processes through a tool-help snapshot, the
// detailed record of one process, the descendants of a process and the termination of a whole tree, the
// parent of a process, its image path (NT form, file name, drive-letter form) and its owner.
//
// Every failure throws plx::exceptions::error with the Windows error code (or NT status); nothing here logs.
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/wrappers/basic_handle.h"
#include "platform/processes/processes.h"
#include "platform/machine/system_info/system_info.h"

namespace plx::systools {

using process_handle = wrappers::basic_handle<HANDLE, wrappers::detail::traits_basic_win_handle>;

// One process, as the detailed enumeration reports it.
struct plx_PROCESSENTRY32 {
  DWORD process_id = 0;
  DWORD parent_process_id = 0;
  std::wstring executable_name;  // file name only
  std::wstring image_path;       // NT device form; empty when the process cannot be queried
  DWORD thread_count = 0;
  LONG base_priority = 0;
  DWORD priority_class = 0;
  std::wstring owner;  // "\\DOMAIN\user"; empty when unknown
  FILETIME creation_time{};
  FILETIME kernel_time{};
  FILETIME user_time{};
  PROCESS_MEMORY_COUNTERS memory_counters{};
};

// Calls `callback` with each snapshot entry in snapshot order; an exception of the callback ends the walk.
void ForEachProcess(const std::function<void(const PROCESSENTRY32W&)>& callback);

template <class Predicate>
std::vector<DWORD> EnumerateProcessesByPredicate(Predicate&& keep) {
  std::vector<DWORD> ids;
  ForEachProcess([&](const PROCESSENTRY32W& entry) {
    if (keep(entry)) ids.push_back(entry.th32ProcessID);
  });
  return ids;
}

plx_PROCESSENTRY32 DetailedProcessRecord(const PROCESSENTRY32W& entry);

template <class Condition>
std::vector<plx_PROCESSENTRY32> EnumerateProcessesByCondition(Condition&& condition) {
  std::vector<plx_PROCESSENTRY32> records;
  ForEachProcess([&](const PROCESSENTRY32W& entry) {
    if (condition(entry)) records.push_back(DetailedProcessRecord(entry));
  });
  return records;
}

std::vector<DWORD> EnumerateProcesses();
// Records of the processes whose executable name equals `name` case-insensitively; every process for "".
std::vector<plx_PROCESSENTRY32> EnumerateProcessesWithDetails(const std::wstring& name);

process_handle OpenProcessHandle(DWORD pid, DWORD access);
DWORD GetParentProcessId(HANDLE process);
process_handle OpenParentProcess(HANDLE process);

// Pid 0 and 4 are "System Idle Process" and "System" (the pseudo flag stays true); other processes are opened.
std::wstring GetProcessImageNtPath(DWORD pid, bool* pseudo = nullptr);
std::wstring GetProcessImageName(DWORD pid);
std::wstring GetProcessImagePath(DWORD pid);
// Whether the parent's image file name differs from the process's (exact comparison).
bool IsParentImageDifferent(DWORD pid);

// All descendants, pass by pass in snapshot order. A process counts as a child only when it was created
// after its parent (a reused parent id never adopts an older process).
std::vector<DWORD> GetProcessDescendants(DWORD pid);
// Terminates `pid`, then its descendants (computed first); nothing when `pid` cannot be opened.
void TerminateProcessTree(DWORD pid, UINT exit_code);

process_handle OpenProcessTokenById(DWORD pid);
std::pair<std::wstring, std::wstring> GetTokenUserNameAndDomain(HANDLE token);
// "\\DOMAIN\user" of the process's token; empty when it cannot be found out.
std::wstring GetProcessOwner(DWORD pid);

}  // namespace plx::systools
