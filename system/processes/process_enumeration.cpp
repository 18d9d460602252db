// Walking the process snapshot and the detailed process records.
#include <cwctype>

#include "framework/exceptions/exceptions.h"
#include "system/processes/processes.h"

namespace plx::systools {

namespace {

// Wide characters folded as the classic locale folds them; lengths must match.
bool same_name(const wchar_t* a, const std::wstring& b) {
  std::size_t i = 0;
  for (; a[i] != L'\0'; ++i) {
    if (i >= b.size() || std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return i == b.size();
}

}  // namespace

void ForEachProcess(const std::function<void(const PROCESSENTRY32W&)>& callback) {
  wrappers::basic_handle<HANDLE, wrappers::detail::traits_file_handle> snapshot(
      CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to take a snapshot of the running processes!");
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    callback(entry);
  }
}

std::vector<DWORD> EnumerateProcesses() {
  return EnumerateProcessesByPredicate([](const PROCESSENTRY32W&) { return true; });
}

plx_PROCESSENTRY32 DetailedProcessRecord(const PROCESSENTRY32W& entry) {
  plx_PROCESSENTRY32 record;
  record.process_id = entry.th32ProcessID;
  record.parent_process_id = entry.th32ParentProcessID;
  record.executable_name = entry.szExeFile;
  record.thread_count = entry.cntThreads;
  record.base_priority = entry.pcPriClassBase;
  process_handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
  if (process) {
    wchar_t image[MAX_PATH] = {};
    if (K32GetProcessImageFileNameW(process.get(), image, MAX_PATH)) record.image_path = image;
    record.priority_class = GetPriorityClass(process.get());
    FILETIME exit_time{};
    if (!GetProcessTimes(process.get(), &record.creation_time, &exit_time, &record.kernel_time, &record.user_time)) {
      record.creation_time = record.kernel_time = record.user_time = FILETIME{};
    }
    if (!K32GetProcessMemoryInfo(process.get(), &record.memory_counters, sizeof(record.memory_counters))) {
      record.memory_counters = PROCESS_MEMORY_COUNTERS{};
    }
  }
  record.owner = GetProcessOwner(entry.th32ProcessID);
  return record;
}

std::vector<plx_PROCESSENTRY32> EnumerateProcessesWithDetails(const std::wstring& name) {
  return EnumerateProcessesByCondition(
      [&](const PROCESSENTRY32W& entry) { return name.empty() || same_name(entry.szExeFile, name); });
}

}  // namespace plx::systools
