// Registered window messages: one id per name machine-wide, whatever the case, the same in another process,
// and the names refused.
#include <cwctype>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/gui/messages/window_messages.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace {

constexpr const wchar_t* k_peer = L"C:\\Program Files\\Test\\message_namer.exe";
constexpr const wchar_t* k_name = L"InWndProcHandlingManager-F11114B9-D845-458F-828D-30B1800AA4EA";

class window_message_names_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/message_namer.exe"), "message_namer");
  }

  // What the peer's RegisterWindowMessageW gave for `name`: its id, or 0x80000000 | its error.
  DWORD register_in_peer(const std::wstring& name) {
    return plx::testing::run_program(L"\"" + std::wstring(k_peer) + L"\" \"" + name + L"\"").exit_code;
  }
};

TEST_F(window_message_names_test, OneIdPerNameInEveryProcess) {
  const UINT here = RegisterWindowMessageW(k_name);
  ASSERT_GE(here, k_first_registered_message);
  ASSERT_LE(here, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageW(k_name), here) << "a second registration";

  std::wstring lower(k_name);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  EXPECT_EQ(register_in_peer(lower), here) << "the peer, with the name in lower case";

  // A name first registered by the peer has the same id here, and another id than the first name.
  const DWORD other = register_in_peer(L"Another-Message-Name");
  EXPECT_GE(other, k_first_registered_message);
  EXPECT_NE(other, here);
  EXPECT_EQ(RegisterWindowMessageW(L"ANOTHER-MESSAGE-NAME"), other);
}

TEST_F(window_message_names_test, EmptyAndOverlongNamesAreRefused) {
  struct row {
    const wchar_t* what;
    std::wstring name;
  };
  const row rows[] = {{L"empty", L""}, {L"256 characters", std::wstring(256, L'm')}};
  for (const row& r : rows) {
    SetLastError(0);
    EXPECT_EQ(RegisterWindowMessageW(r.name.c_str()), 0u) << r.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << r.what;
  }
  EXPECT_EQ(register_in_peer(L""), 0x80000000u | ERROR_INVALID_PARAMETER) << "the peer, an empty name";
  SetLastError(0);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_GE(RegisterWindowMessageW(std::wstring(255, L'm').c_str()), k_first_registered_message)
      << "255 characters are allowed";
}

}  // namespace
