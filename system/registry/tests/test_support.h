// Helpers of the registry library's tests: the stored bytes of a wide text, and switching a privilege of
// the process token.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objects/handles.h"
#include "platform/security/security.h"
#include "platform/base/types.h"

namespace plx::registry::testing {

// No terminator is added.
inline std::vector<BYTE> wide_bytes(const std::wstring& text) {
  const auto* first = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(first, first + text.size() * sizeof(wchar_t));
}

inline void set_privilege(const wchar_t* name, bool enabled) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES request{};
  request.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, name, &request.Privileges[0].Luid));
  request.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
  EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &request, 0, nullptr, nullptr));
  CloseHandle(token);
}

}  // namespace plx::registry::testing
