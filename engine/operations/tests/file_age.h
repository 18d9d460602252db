// A file of the machine made `age` seconds old: its last-write time set that far before now.
//
// Test tooling; one thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "base/environment/environment.h"
#include "platform/windows.h"

namespace plx::mervik::testing {

inline void SetWriteAge(const std::wstring& path, std::int64_t age) {
  const std::uint64_t time = environment::unix_time_to_file_time(static_cast<std::uint64_t>(std::time(nullptr) - age));
  FILETIME written{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
}

}  // namespace plx::mervik::testing
