// Enabling or disabling one privilege of the test process's token, as a test needs it for the call it makes.
//
// Thread safety: the test's thread; the token is the whole process's.
#pragma once

#include <gtest/gtest.h>

#include "platform/windows.h"

namespace plx::testing {

inline void set_process_privilege(const wchar_t* name, bool enabled) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid));
  tp.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(token);
}

}  // namespace plx::testing
