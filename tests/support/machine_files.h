// Reading a file of the machine by its Windows path, through the machine's own file API (so that its share
// modes and path rules apply, as for a program of the machine).
//
// Thread safety: any thread.
#pragma once

#include <string>

#include "platform/files/files.h"
#include "platform/objects/handles.h"

namespace plx::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_machine_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

}  // namespace plx::testing
