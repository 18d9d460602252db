/*
 * Checks that InternetGetConnectedState, fetched by name from wininet.dll, reports the connection
 * state set in the machine profile, once for each of three profiles.
 */
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/network/wininet.h"
#include "tests/support/machine_fixture.h"

namespace {

struct connected_case {
  const char* name;
  int setting;  // -1: not in the profile
  BOOL answer;
  DWORD flags;
};

class WinInetConnectedState : public ::testing::TestWithParam<connected_case> {};

TEST_P(WinInetConnectedState, AnswersFromTheProfile) {
  plx::platform::machine_profile p;
  // At -1 the key is left out, so the default answer is tested; 1 stores true and 0 stores false.
  if (GetParam().setting >= 0) p.document["network"]["connected"] = GetParam().setting == 1;
  plx::testing::temp_machine machine(p);

  const HMODULE module = GetModuleHandleW(L"wininet.dll");
  ASSERT_NE(module, nullptr);
  using query_fn = BOOL(WINAPI*)(LPDWORD, DWORD);
  // The step through void (*)() avoids the compiler's warning about casting between unlike
  // function types.
  const auto query = reinterpret_cast<query_fn>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "InternetGetConnectedState")));
  ASSERT_NE(query, nullptr);
  // Filled with a value no case expects, so a call that leaves flags unwritten fails.
  DWORD flags = 0xFFFF;
  EXPECT_EQ(query(&flags, 0), GetParam().answer);
  EXPECT_EQ(flags, GetParam().flags);
  // The flags pointer is optional: null must not change the answer.
  EXPECT_EQ(query(nullptr, 0), GetParam().answer);
  // The second parameter is reserved, and a value other than 0 is refused.
  EXPECT_FALSE(query(&flags, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

INSTANTIATE_TEST_SUITE_P(Profiles, WinInetConnectedState,
                         ::testing::Values(connected_case{"Default", -1, TRUE, INTERNET_CONNECTION_LAN},
                                           connected_case{"Online", 1, TRUE, INTERNET_CONNECTION_LAN},
                                           connected_case{"Offline", 0, FALSE, INTERNET_CONNECTION_OFFLINE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
