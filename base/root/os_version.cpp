#include "base/root/os_version.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "base/root/entry_points.h"
#include "base/root/root_state.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/machine/system_info/system_info.h"

namespace plx::root {

std::uint8_t OsVersion = 0;
system_facts_record SystemFacts{};
USHORT NativeMachine = 0;
USHORT NativeArchitecture = 0;
DWORD LogicalProcessorCount = 0;
DWORD CoreCount = 0;

namespace {

// Major-10 builds that start a new code, from code 18 on.
constexpr DWORD kBuildThresholds[] = {10586, 14000, 15000, 16000, 17000, 17600, 18000, 18363, 19000, 19042,
                                      19043, 19044, 19045, 19046, 19047, 22000, 22621, 22631, 26000, 26200};

std::uint8_t classify_major10(DWORD build) {
  for (std::size_t i = std::size(kBuildThresholds); i-- > 0;)
    if (build >= kBuildThresholds[i]) return static_cast<std::uint8_t>(18 + i);
  return 17;
}

}  // namespace

std::uint8_t ClassifyOsVersion(DWORD platform_id, DWORD major, DWORD minor, DWORD build) {
  if (platform_id == VER_PLATFORM_WIN32_NT) {
    if (major < 5) return 10;
    if (major == 5) return minor == 0 ? 11 : 12;
    if (major == 6) return minor <= 3 ? static_cast<std::uint8_t>(13 + minor) : 17;
    if (major < 10) return 17;
    if (major == 10) return classify_major10(build);
    return 37;
  }
  if (major != 4) return 0;
  const DWORD low_build = build & 0xFFFF;
  if (minor == 0) return low_build < 1111 ? 1 : 2;
  if (minor < 90) return low_build < 2222 ? 3 : 4;
  return 5;
}

DWORD DetectOsVersion() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  SystemFacts.page_size = info.dwPageSize;
  SystemFacts.allocation_granularity = info.dwAllocationGranularity;
  SystemFacts.maximum_application_address = info.lpMaximumApplicationAddress;
  SystemFacts.processors = info.dwNumberOfProcessors;

  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
  }
  detail::resolve_entry(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion", NtImports.RtlGetVersion);
  if (NtImports.RtlGetVersion) {
    OSVERSIONINFOEXW exact{};
    exact.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    if (NtImports.RtlGetVersion(&exact) == 0) version = exact;
  }
  OsVersion = ClassifyOsVersion(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion,
                                version.dwBuildNumber);
  return 0;
}

namespace {

constexpr DWORD kFirstBufferBytes = 608;
constexpr DWORD kRelationProcessorCore = 0;
// Offsets in a processor record: relationship, size, then the processor relationship whose group count
// is at 30 and whose group masks (16 bytes each, the mask first) start at 32.
constexpr std::size_t kRecordHeader = 8, kGroupCountOffset = 30, kGroupMasksOffset = 32, kGroupAffinityBytes = 16;

__attribute__((target("popcnt"))) unsigned count_with_instruction(std::uint64_t mask) {
  return static_cast<unsigned>(__builtin_popcountll(mask));
}

unsigned count_with_table(std::uint64_t mask) {
  static const auto table = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>((i & 1) + t[i / 2]);
    return t;
  }();
  unsigned n = 0;
  for (int byte = 0; byte < 8; ++byte) n += table[(mask >> (8 * byte)) & 0xFF];
  return n;
}

template <class T>
T read_at(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

DWORD CountProcessors() {
  const DWORD system_count = SystemFacts.processors;
  LogicalProcessorCount = system_count;
  CoreCount = std::max<DWORD>(system_count, 1);
  const auto query = NtImports.GetLogicalProcessorInformationEx;
  if (!query) return ERROR_CALL_NOT_IMPLEMENTED;

  alignas(8) std::uint8_t first[kFirstBufferBytes];
  std::uint8_t* buffer = first;
  DWORD length = sizeof first;
  DWORD result = 0;
  if (!query(kRelationProcessorCore, buffer, &length)) {
    result = GetLastError();
    if (result == ERROR_INSUFFICIENT_BUFFER && length > kFirstBufferBytes) {
      buffer = static_cast<std::uint8_t*>(HeapAlloc(GetProcessHeap(), 0, length));
      if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
      result = query(kRelationProcessorCore, buffer, &length) ? 0 : GetLastError();
    }
  }
  if (result == 0) {
    const bool popcnt = (CpuInfo.features.features & cpu::kPopcnt) != 0;
    DWORD cores = 0, logical = 0;
    for (std::size_t offset = 0; length - offset >= kRecordHeader;) {
      const std::uint8_t* record = buffer + offset;
      const DWORD size = read_at<DWORD>(record + 4);
      if (size < kRecordHeader || size > length - offset) break;
      if (read_at<DWORD>(record) == kRelationProcessorCore) {
        ++cores;
        const WORD groups = size >= kGroupMasksOffset ? read_at<WORD>(record + kGroupCountOffset) : 0;
        for (WORD g = 0; g < groups && kGroupMasksOffset + (g + 1) * kGroupAffinityBytes <= size; ++g) {
          const auto mask = read_at<std::uint64_t>(record + kGroupMasksOffset + g * kGroupAffinityBytes);
          logical += popcnt ? count_with_instruction(mask) : count_with_table(mask);
        }
      }
      offset += size;
    }
    LogicalProcessorCount = std::max(logical, system_count);
    if (cores > 0) CoreCount = cores;
  }
  if (buffer != first) HeapFree(GetProcessHeap(), 0, buffer);
  return result;
}

}  // namespace plx::root
