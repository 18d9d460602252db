// AssocQueryStringW's command of a protocol's verb: the user's classes over the machine's, the length needed
// for a missing or short buffer, and the error of an association that does not exist.
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_associations.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr const wchar_t* k_machine_command = L"\"C:\\Machine\\browser.exe\" -- \"%1\"";
constexpr const wchar_t* k_user_command = L"\"C:\\User\\browser.exe\" \"%1\"";

void set_command(HKEY root, const wchar_t* verb, const std::wstring& command, DWORD type = REG_SZ) {
  const std::wstring key = std::wstring(L"Software\\Classes\\http\\shell\\") + verb + L"\\command";
  ASSERT_EQ(RegSetKeyValueW(root, key.c_str(), nullptr, type, command.c_str(),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

class ShellAssociations : public plx::testing::machine_test {};

TEST_F(ShellAssociations, TheCommandOfAProtocolsVerbComesFromTheUsersClassesBeforeTheMachines) {
  const struct {
    const char* what;
    bool machine;
    bool user;
    const wchar_t* verb;
    std::wstring expected;  // empty: no association
  } rows[] = {
      {"only the machine's", true, false, L"open", k_machine_command},
      {"the user's over the machine's", true, true, L"open", k_user_command},
      {"only the user's, no verb meaning open", false, true, nullptr, k_user_command},
      {"no command at all", false, false, L"open", L""},
      {"a verb that has none", true, true, L"print", L""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\http");
    if (r.machine) set_command(HKEY_LOCAL_MACHINE, L"open", k_machine_command);
    if (r.user) set_command(HKEY_CURRENT_USER, L"open", k_user_command);
    wchar_t out[520] = L"untouched";
    DWORD chars = 520;
    const HRESULT hr = AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", r.verb, out, &chars);
    if (r.expected.empty()) {
      EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION));
      EXPECT_EQ(chars, 520u);
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(std::wstring(out), r.expected);
      EXPECT_EQ(chars, r.expected.size() + 1);
    }
  }
}

TEST_F(ShellAssociations, AMissingOrShortBufferLearnsTheLengthNeededAndAnExpandableCommandComesExpanded) {
  set_command(HKEY_LOCAL_MACHINE, L"open", L"\"%ProgramFiles%\\B\\b.exe\" \"%1\"", REG_EXPAND_SZ);
  const std::wstring expanded = L"\"C:\\Program Files\\B\\b.exe\" \"%1\"";
  const DWORD needed = static_cast<DWORD>(expanded.size() + 1);

  DWORD chars = 0;
  EXPECT_EQ(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", nullptr, &chars), S_FALSE);
  EXPECT_EQ(chars, needed);

  wchar_t out[64] = L"untouched";
  chars = needed - 1;  // no room for the terminator
  EXPECT_EQ(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", out, &chars), E_POINTER);
  EXPECT_EQ(chars, needed);
  EXPECT_EQ(std::wstring(out), L"untouched");

  chars = needed;  // exactly enough
  EXPECT_EQ(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", out, &chars), S_OK);
  EXPECT_EQ(std::wstring(out), expanded);

  EXPECT_EQ(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", out, nullptr), E_INVALIDARG);
}

}  // namespace
