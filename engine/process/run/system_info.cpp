// The machine as the run's log shows it (see MervikProcess::LogSystemInfo).
#include <cstdint>
#include <string>

#include "base/environment/os_version.h"
#include "base/files/operations/file_info.h"
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "system/files/logical_drives.h"
#include "telemetry/installer/processor_description.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "4B7D19E2", __LINE__);

std::uint64_t Kilobytes(SIZE_T bytes) { return static_cast<std::uint64_t>(bytes) >> 10; }

void LogMemory() {
  MEMORYSTATUS status{};
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  log::Info(kSite, "Memory: {}% load. Phys:{}/{}K free, Page:{}/{}K free, Virt:{}/{}K free", status.dwMemoryLoad,
            Kilobytes(status.dwAvailPhys), Kilobytes(status.dwTotalPhys), Kilobytes(status.dwAvailPageFile),
            Kilobytes(status.dwTotalPageFile), Kilobytes(status.dwAvailVirtual), Kilobytes(status.dwTotalVirtual));
}

void LogDisks() {
  for (const auto& [root, type] : systools::GetLogicalDrivesWithType()) {
    if (type != DRIVE_FIXED && type != DRIVE_RAMDISK) continue;
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, nullptr)) continue;
    log::Info(kSite, L"DISKs: {} - {}MB free / {}GB total", root, static_cast<std::uint32_t>(available.QuadPart >> 20),
              static_cast<std::uint32_t>(total.QuadPart >> 30));
  }
}

// The file version of `module` (null: the main program) under the fixed `name`; nothing when it cannot be read.
void LogModuleVersion(const wchar_t* name, HMODULE module) {
  try {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw exceptions::error(ERROR_FILE_NOT_FOUND, L"Module file name");
    const files::file_version version = files::get_version(path);
    log::Info(kSite, L"Running module version: {} - '{}.{}.{}.{}'", name, version.parts[0], version.parts[1],
              version.parts[2], version.parts[3]);
  } catch (const exceptions::detail::base&) {
    // An unreadable version only drops its line.
  }
}

}  // namespace

void MervikProcess::LogSystemInfo(const std::wstring& command_line) {
  log::Info(kSite, L"Command: '{}'", command_line);
  if (std::wstring processor; GetProcessorDescription(processor)) log::Info(kSite, L"CPU: {}", processor);
  log::Info(kSite, L"OS: {}", environment::os_version::get_display_name());
  log::Info(kSite, "setup: x86");
  LogMemory();
  LogDisks();
  LogModuleVersion(L"mervik.exe", nullptr);
  // Only a loaded engine module has a line.
  if (const HMODULE engine = GetModuleHandleW(L"Mervik.dll")) LogModuleVersion(L"Mervik.dll", engine);
}

}  // namespace plx::mervik
