// Memory status and processor times of the host, as the machine's own.
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/machine/time/time.h"

namespace {

void put(LPFILETIME out, ULONGLONG ticks) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(ticks);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// The profile's sizes of one kind of memory replace the host's.
void from_profile(const Json::Value& part, DWORDLONG& total, DWORDLONG& available) {
  if (!part.isObject()) return;
  if (part["total"].isUInt64()) total = part["total"].asUInt64();
  if (part["available"].isUInt64()) available = part["available"].asUInt64();
}

SIZE_T clamp32(DWORDLONG value) { return static_cast<SIZE_T>(std::min<DWORDLONG>(value, 0xFFFFFFFFull)); }

}  // namespace

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  const DWORDLONG unit = info.mem_unit ? info.mem_unit : 1;
  const DWORDLONG total = info.totalram * unit, avail = (info.freeram + info.bufferram) * unit;
  status->ullTotalPhys = total;
  status->ullAvailPhys = avail;
  status->ullTotalPageFile = total + info.totalswap * unit;
  status->ullAvailPageFile = avail + info.freeswap * unit;
  status->ullTotalVirtual = 0x7FFFFFFE0000ull;  // the user address space of a 64-bit process
  status->ullAvailVirtual = status->ullTotalVirtual;
  status->ullAvailExtendedVirtual = 0;
  status->dwMemoryLoad = total ? static_cast<DWORD>((total - avail) * 100 / total) : 0;
  const Json::Value& memory = plx::platform::current_machine().profile().document["memory"];
  if (memory.isObject()) {
    from_profile(memory["physical"], status->ullTotalPhys, status->ullAvailPhys);
    from_profile(memory["page_file"], status->ullTotalPageFile, status->ullAvailPageFile);
    from_profile(memory["virtual"], status->ullTotalVirtual, status->ullAvailVirtual);
    if (memory["load"].isUInt()) status->dwMemoryLoad = std::min(memory["load"].asUInt(), 100u);
  }
  return TRUE;
}

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  MEMORYSTATUSEX ex{};
  ex.dwLength = sizeof ex;
  if (!GlobalMemoryStatusEx(&ex)) return;
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwMemoryLoad = ex.dwMemoryLoad;
  status->dwTotalPhys = clamp32(ex.ullTotalPhys);
  status->dwAvailPhys = clamp32(ex.ullAvailPhys);
  status->dwTotalPageFile = clamp32(ex.ullTotalPageFile);
  status->dwAvailPageFile = clamp32(ex.ullAvailPageFile);
  status->dwTotalVirtual = clamp32(ex.ullTotalVirtual);
  status->dwAvailVirtual = clamp32(ex.ullAvailVirtual);
}

BOOL WINAPI GetSystemTimes(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user) {
  const Json::Value& share = plx::platform::current_machine().profile().document["system_idle_share"];
  if (share.isNumeric()) {
    // A test's machine that is idle that share of the time, on the machine clock: every processor's time
    // since the boot, split between idle and, halved, kernel and user.
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    const ULONGLONG total = GetTickCount64() * 10000ull * std::max<DWORD>(info.dwNumberOfProcessors, 1);
    const double fraction = std::clamp(share.asDouble(), 0.0, 1.0);
    const ULONGLONG idle_time = static_cast<ULONGLONG>(static_cast<double>(total) * fraction);
    put(idle, idle_time);
    put(kernel, idle_time + (total - idle_time) / 2);
    put(user, (total - idle_time) - (total - idle_time) / 2);
    return TRUE;
  }
  unsigned long long user_ticks = 0, nice = 0, system = 0, idle_ticks = 0, iowait = 0, irq = 0, softirq = 0;
  std::FILE* stat = std::fopen("/proc/stat", "r");
  const int fields = stat ? std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu", &user_ticks, &nice, &system,
                                        &idle_ticks, &iowait, &irq, &softirq)
                          : 0;
  if (stat) std::fclose(stat);
  if (fields < 4) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  const ULONGLONG per_tick = 10000000ull / static_cast<ULONGLONG>(hz > 0 ? hz : 100);
  const ULONGLONG idle_time = (idle_ticks + iowait) * per_tick;
  put(idle, idle_time);
  put(kernel, (system + irq + softirq) * per_tick + idle_time);
  put(user, (user_ticks + nice) * per_tick);
  return TRUE;
}
