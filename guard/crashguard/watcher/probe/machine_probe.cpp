// The watcher's measurements of the calling process on the machine, and the disk sampler's set-up: the volume
// of the program's drive, its one disk opened as a physical drive, and the partition manager's counters
// switched on for administrators.
#include <cstdio>
#include <exception>

#include "base/log/front_end.h"
#include "guard/crashguard/crash_module_identity.h"
#include "guard/crashguard/watcher/probe/watcher_probe.h"
#include "platform/gui/messages/window_responsiveness.h"
#include "platform/machine/power/power_information.h"
#include "platform/objects/io_completion.h"
#include "platform/processes/process_diagnostics.h"
#include "platform/volumes/disk_controls.h"
#include "platform/windows.h"
#include "system/processes/security/tokens.h"

namespace plx::crashguard::detail {

namespace {

log::LogSite Site(int line) { return CrashSite("0B93E5D6", line); }

std::uint64_t Units(const FILETIME& f) { return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

template <class F>
F Entry(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  return handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
}

using QueryThreadCycleTimeFn = BOOL(WINAPI*)(HANDLE, std::uint64_t*);
using NtGetNextThreadFn = NTSTATUS(NTAPI*)(HANDLE, HANDLE, ACCESS_MASK, ULONG, ULONG, PHANDLE);
using RtlGetNtGlobalFlagsFn = ULONG(NTAPI*)();

constexpr DWORD kLimitedQuery = THREAD_QUERY_LIMITED_INFORMATION;

// Makes sure the partition manager keeps the disk counters that IOCTL_DISK_PERFORMANCE reads.
void EnableDiskCounters() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Partmgr", 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Partmgr key");
  }
  DWORD value = 0, type = 0, size = sizeof value;
  const bool set = RegQueryValueExW(key, L"EnableCounterForIoctl", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                    &size) == ERROR_SUCCESS &&
                   type == REG_DWORD && value == 1;
  if (!set) {
    value = 1;
    RegSetValueExW(key, L"EnableCounterForIoctl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  RegCloseKey(key);
}

class MachineProbe final : public IWatcherProbe {
 public:
  explicit MachineProbe(wchar_t drive) {
    query_cycles_ = Entry<QueryThreadCycleTimeFn>(L"kernel32.dll", "QueryThreadCycleTime");
    next_thread_ = Entry<NtGetNextThreadFn>(L"ntdll.dll", "NtGetNextThread");
    global_flags_ = Entry<RtlGetNtGlobalFlagsFn>(L"ntdll.dll", "RtlGetNtGlobalFlags");
    OpenDisk(drive);
  }
  ~MachineProbe() override {
    if (disk_ != INVALID_HANDLE_VALUE) {
      DWORD bytes = 0;
      DeviceIoControl(disk_, IOCTL_DISK_PERFORMANCE_OFF, nullptr, 0, nullptr, 0, &bytes, nullptr);
      CloseHandle(disk_);
    }
  }

  DWORD Tick() override { return GetTickCount(); }
  DWORD ProcessorCount() override {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    return info.dwNumberOfProcessors;
  }
  bool ReadSystemTimes(SystemTimes& out) override {
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user)) return false;
    out = {Units(idle), Units(kernel), Units(user)};
    return true;
  }
  bool ReadProcessTimes(ProcessTimes& out) override {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return false;
    out = {Units(kernel), Units(user)};
    return true;
  }
  DWORD DiskStatus() override { return disk_status_; }
  bool ReadDiskTimes(DiskTimes& out) override {
    if (disk_ == INVALID_HANDLE_VALUE) return false;
    DISK_PERFORMANCE performance{};
    DWORD bytes = 0;
    if (!DeviceIoControl(disk_, IOCTL_DISK_PERFORMANCE, nullptr, 0, &performance, sizeof performance, &bytes,
                         nullptr)) {
      return false;
    }
    out = {performance.ReadTime.QuadPart, performance.WriteTime.QuadPart, performance.QueryTime.QuadPart,
           performance.IdleTime.QuadPart};
    return true;
  }
  DWORD PriorityClass() override { return GetPriorityClass(GetCurrentProcess()); }
  bool GlobalFlags(ULONG& out) override {
    if (!global_flags_) return false;
    out = global_flags_();
    return true;
  }
  bool ReadMemoryCounters(MemoryCounters& out) override {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return false;
    out = {counters.PagefileUsage, counters.WorkingSetSize};
    return true;
  }
  bool ModuleLoaded(const wchar_t* name) override { return GetModuleHandleW(name) != nullptr; }
  DWORD ThreadCount() override {
    if (next_thread_) return WalkThreads();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      if (entry.th32ProcessID == GetCurrentProcessId()) count = entry.cntThreads;
    }
    CloseHandle(snapshot);
    return count;
  }
  DWORD IdleThreadPoolWorkers() override {
    // The worker factories' type is learned from one of the process's own; without one there is none to count.
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    if (!port) return 0;
    HANDLE factory = nullptr;
    const NTSTATUS status = NtCreateWorkerFactory(&factory, GENERIC_ALL, nullptr, port, GetCurrentProcess(), nullptr,
                                                  nullptr, 0, 0, 0);
    if (status >= 0 && factory) CloseHandle(factory);
    CloseHandle(port);
    return 0;
  }
  bool HandleCount(DWORD& out) override { return GetProcessHandleCount(GetCurrentProcess(), &out) != FALSE; }
  bool SampleThread(DWORD thread_id, ThreadSample& out) override {
    HANDLE thread = OpenThread(kLimitedQuery, FALSE, thread_id);
    if (!thread) return false;
    out.priority = GetThreadPriority(thread);
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool times = GetThreadTimes(thread, &created, &exited, &kernel, &user) != FALSE;
    out.creation = times ? Units(created) : kUnknownCreation;
    std::uint64_t cycles = 0;
    if (query_cycles_ && query_cycles_(thread, &cycles)) {
      out.cycles = cycles;
    } else {
      out.cycles = times ? Units(kernel) + Units(user) : 0;
    }
    CloseHandle(thread);
    return true;
  }
  void PowerTimes(std::int64_t& last_wake_ms, std::int64_t& last_sleep_ms) override {
    ULONGLONG wake = 0, sleep = 0;
    last_wake_ms = CallNtPowerInformation(LastWakeTime, nullptr, 0, &wake, sizeof wake) >= 0
                       ? static_cast<std::int64_t>(wake / 10000) : -1;
    last_sleep_ms = CallNtPowerInformation(LastSleepTime, nullptr, 0, &sleep, sizeof sleep) >= 0
                        ? static_cast<std::int64_t>(sleep / 10000) : -1;
  }

  bool GuiThreadPriority(DWORD gui_thread_id, int& priority) override {
    HANDLE thread = OpenThread(kLimitedQuery, FALSE, gui_thread_id);
    if (!thread) return false;
    priority = GetThreadPriority(thread);
    CloseHandle(thread);
    return true;
  }
  HWND ActiveWindow(DWORD gui_thread_id) override {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(gui_thread_id, &info) ? info.hwndActive : nullptr;
  }
  bool IsHung(HWND window) override { return IsHungAppWindow(window) != FALSE; }
  bool SendNullProbe(HWND window, void (*answered)(HWND, void*), void* context) override {
    probe_answer_ = {answered, context};
    return SendMessageCallbackW(
               window, WM_NULL, 0, 0,
               [](HWND answered_window, UINT, ULONG_PTR data, LRESULT) {
                 const auto* answer = reinterpret_cast<const ProbeAnswer*>(data);
                 answer->answered(answered_window, answer->context);
               },
               reinterpret_cast<ULONG_PTR>(&probe_answer_)) != FALSE;
  }
  void PumpMessages() override {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

 private:
  static constexpr std::uint64_t kUnknownCreation = ~std::uint64_t{0};
  // Where the answer of a null probe goes; it lives with the probe, whose thread alone runs the callback.
  struct ProbeAnswer {
    void (*answered)(HWND, void*) = nullptr;
    void* context = nullptr;
  };
  ProbeAnswer probe_answer_;

  DWORD WalkThreads() {
    DWORD count = 0;
    HANDLE current = nullptr;
    HANDLE next = nullptr;
    while (next_thread_(GetCurrentProcess(), current, SYNCHRONIZE, 0, 0, &next) >= 0) {
      if (current) CloseHandle(current);
      if (WaitForSingleObject(next, 0) == WAIT_TIMEOUT) ++count;
      current = next;
    }
    if (current) CloseHandle(current);
    return count;
  }

  void OpenDisk(wchar_t drive) {
    wchar_t name[16];
    std::swprintf(name, 16, L"\\\\.\\%lc:", drive);
    HANDLE volume = CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) {
      disk_status_ = 15;
      return;
    }
    try {
      VOLUME_DISK_EXTENTS extents{};
      DWORD bytes = 0;
      if (DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof extents, &bytes,
                          nullptr) &&
          extents.NumberOfDiskExtents == 1) {
        wchar_t disk_name[32];
        std::swprintf(disk_name, 32, L"\\\\.\\PhysicalDrive%u", extents.Extents[0].DiskNumber);
        disk_ = CreateFileW(disk_name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
        // Only a disk that opened has counters to read: elsewhere the machine is left as it is.
        if (disk_ != INVALID_HANDLE_VALUE && systools::RunningUnderAdminAccount()) EnableDiskCounters();
      }
      if (disk_ == INVALID_HANDLE_VALUE) disk_status_ = 15;
    } catch (const std::exception& e) {
      log::Error(Site(__LINE__), "Couldn't enable disk monitoring ({})", e.what());
      if (disk_ != INVALID_HANDLE_VALUE) CloseHandle(disk_);
      disk_ = INVALID_HANDLE_VALUE;
      disk_status_ = 15;
    }
    CloseHandle(volume);
  }

  QueryThreadCycleTimeFn query_cycles_ = nullptr;
  NtGetNextThreadFn next_thread_ = nullptr;
  RtlGetNtGlobalFlagsFn global_flags_ = nullptr;
  HANDLE disk_ = INVALID_HANDLE_VALUE;
  DWORD disk_status_ = 0;
};

}  // namespace

std::unique_ptr<IWatcherProbe> MakeMachineProbe(wchar_t drive_letter) {
  return std::make_unique<MachineProbe>(drive_letter);
}

}  // namespace plx::crashguard::detail
