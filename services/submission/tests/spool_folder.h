// Test support: the product's spool folder "<data folder>\spool\suspic" made on the test's machine, and
// files aged by their last-write time on the machine's clock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"

namespace plx::services::submission::testing {

// Each missing component of the folder is made; the folder's path.
inline std::wstring make_spool_folder() {
  const std::wstring spool = ProductDataFolder() + L"\\spool\\suspic";
  for (std::size_t at = spool.find(L'\\', 3);; at = spool.find(L'\\', at + 1)) {
    CreateDirectoryW(spool.substr(0, at).c_str(), nullptr);
    if (at == std::wstring::npos) break;
  }
  return spool;
}

// The machine's time in 100-ns units since 1601.
inline std::int64_t machine_file_time() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
}

// Sets the file's last write `hours` before now; false when it cannot.
inline bool age_file(const std::wstring& path, int hours) {
  const std::int64_t units = machine_file_time() - std::int64_t(hours) * 3600 * 10000000;
  const FILETIME time{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool set = SetFileTime(h, nullptr, nullptr, &time);
  CloseHandle(h);
  return set;
}

}  // namespace plx::services::submission::testing
