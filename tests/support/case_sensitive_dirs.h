// Marks a folder of the machine case-sensitive, as Windows' own tools do through the native call (the
// per-directory flag of the file system).
//
// Thread safety: any thread, while the machine is attached.
#pragma once

#include <string>

#include "platform/base/native.h"
#include "platform/windows.h"

namespace plx::testing {

// True when the folder exists and now carries the flag.
inline bool mark_case_sensitive(const std::wstring& directory) {
  const HANDLE h = CreateFileW(directory.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILE_CASE_SENSITIVE_INFORMATION info{FILE_CS_FLAG_CASE_SENSITIVE_DIR};
  IO_STATUS_BLOCK io{};
  const bool marked = NtSetInformationFile(h, &io, &info, sizeof info, FileCaseSensitiveInformation) == STATUS_SUCCESS;
  CloseHandle(h);
  return marked;
}

}  // namespace plx::testing
