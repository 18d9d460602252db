#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/processes/detail/process_environment.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::to_utf8;

std::wstring get(const wchar_t* name) {
  wchar_t buf[1024];
  const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n ? std::wstring(buf, n) : std::wstring(L"<unset>");
}

struct arch_case {
  const char* native;
  const char* process;
  std::vector<std::pair<const wchar_t*, const wchar_t*>> expected;  // "<unset>" for absent
};

class RootEnvironment : public plx::testing::machine_test, public ::testing::WithParamInterface<arch_case> {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.architecture = plx::platform::from_utf8(GetParam().native);
    p.process_architecture = plx::platform::from_utf8(GetParam().process);
    p.user_name = L"Ana";
    p.computer_name = L"build-box";
    return p;
  }
};

TEST_P(RootEnvironment, FollowsTheMachineProfile) {
  for (const auto& [name, value] : GetParam().expected) EXPECT_EQ(get(name), value) << to_utf8(name);
  // Facts that do not depend on the architecture.
  EXPECT_EQ(get(L"SystemRoot"), L"C:\\Windows");
  EXPECT_EQ(get(L"WINDIR"), L"C:\\Windows");
  EXPECT_EQ(get(L"SystemDrive"), L"C:");
  EXPECT_EQ(get(L"USERPROFILE"), L"C:\\Users\\Ana");
  EXPECT_EQ(get(L"HOMEPATH"), L"\\Users\\Ana");
  EXPECT_EQ(get(L"APPDATA"), L"C:\\Users\\Ana\\AppData\\Roaming");
  EXPECT_EQ(get(L"LOCALAPPDATA"), L"C:\\Users\\Ana\\AppData\\Local");
  EXPECT_EQ(get(L"TEMP"), L"C:\\Users\\Ana\\AppData\\Local\\Temp");
  EXPECT_EQ(get(L"TMP"), get(L"TEMP"));
  EXPECT_EQ(get(L"USERNAME"), L"Ana");
  EXPECT_EQ(get(L"COMPUTERNAME"), L"BUILD-BOX");
  EXPECT_EQ(get(L"ProgramData"), L"C:\\ProgramData");
  EXPECT_EQ(get(L"ALLUSERSPROFILE"), L"C:\\ProgramData");
  EXPECT_EQ(get(L"PUBLIC"), L"C:\\Users\\Public");
  EXPECT_EQ(get(L"OS"), L"Windows_NT");
  EXPECT_EQ(get(L"ComSpec"), L"C:\\Windows\\System32\\cmd.exe");
  EXPECT_NE(get(L"PATHEXT").find(L".EXE"), std::wstring::npos);
  EXPECT_EQ(get(L"PATH").rfind(L"C:\\Windows\\System32;C:\\Windows;C:\\Windows\\System32\\Wbem;", 0), 0u);
  EXPECT_GT(std::stoul(get(L"NUMBER_OF_PROCESSORS")), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Architectures, RootEnvironment,
    ::testing::Values(
        arch_case{"x64", "x64",
                  {{L"ProgramFiles", L"C:\\Program Files"},
                   {L"ProgramFiles(x86)", L"C:\\Program Files (x86)"},
                   {L"ProgramW6432", L"C:\\Program Files"},
                   {L"CommonProgramFiles", L"C:\\Program Files\\Common Files"},
                   {L"CommonProgramFiles(x86)", L"C:\\Program Files (x86)\\Common Files"},
                   {L"PROCESSOR_ARCHITECTURE", L"AMD64"},
                   {L"PROCESSOR_ARCHITEW6432", L"<unset>"}}},
        arch_case{"x64", "x86",
                  {{L"ProgramFiles", L"C:\\Program Files (x86)"},
                   {L"ProgramFiles(x86)", L"C:\\Program Files (x86)"},
                   {L"ProgramW6432", L"C:\\Program Files"},
                   {L"CommonProgramFiles", L"C:\\Program Files (x86)\\Common Files"},
                   {L"CommonProgramW6432", L"C:\\Program Files\\Common Files"},
                   {L"PROCESSOR_ARCHITECTURE", L"x86"},
                   {L"PROCESSOR_ARCHITEW6432", L"AMD64"}}},
        arch_case{"arm64", "arm64", {{L"PROCESSOR_ARCHITECTURE", L"ARM64"}, {L"ProgramW6432", L"C:\\Program Files"}}},
        arch_case{"x86", "x86",
                  {{L"ProgramFiles", L"C:\\Program Files"},
                   {L"ProgramFiles(x86)", L"<unset>"},
                   {L"ProgramW6432", L"<unset>"},
                   {L"PROCESSOR_ARCHITECTURE", L"x86"},
                   {L"PROCESSOR_ARCHITEW6432", L"<unset>"}}}));

class Environment : public plx::testing::machine_test {};

TEST_F(Environment, VariablesAreSetAndReadCaseInsensitively) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"Dorad_Mixed", L"one"));
  EXPECT_EQ(get(L"DORAD_MIXED"), L"one");
  ASSERT_TRUE(SetEnvironmentVariableW(L"dorad_mixed", L"two"));
  EXPECT_EQ(get(L"Dorad_Mixed"), L"two");

  // Replacing keeps the name as first written.
  LPWSTR block = GetEnvironmentStringsW();
  std::vector<std::wstring> entries;
  for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
  ASSERT_TRUE(FreeEnvironmentStringsW(block));
  EXPECT_EQ(std::count(entries.begin(), entries.end(), L"Dorad_Mixed=two"), 1);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_LE(plx::platform::upcase(entries[i - 1].substr(0, entries[i - 1].find(L'=', 1))),
              plx::platform::upcase(entries[i].substr(0, entries[i].find(L'=', 1))));
  }

  ASSERT_TRUE(SetEnvironmentVariableW(L"DORAD_MIXED", nullptr));
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(L"Dorad_Mixed", nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_TRUE(SetEnvironmentVariableW(L"DORAD_NEVER_SET", nullptr));
}

TEST_F(Environment, BufferSizesFollowWindows) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"DORAD_FIVE", L"12345"));
  wchar_t buf[8] = L"xxxxxxx";
  EXPECT_EQ(GetEnvironmentVariableW(L"DORAD_FIVE", nullptr, 0), 6u);
  EXPECT_EQ(GetEnvironmentVariableW(L"DORAD_FIVE", buf, 5), 6u);  // no room for the terminator
  EXPECT_EQ(GetEnvironmentVariableW(L"DORAD_FIVE", buf, 6), 5u);
  EXPECT_STREQ(buf, L"12345");

  ASSERT_TRUE(SetEnvironmentVariableW(L"DORAD_EMPTY", L""));
  SetLastError(ERROR_INVALID_DATA);
  EXPECT_EQ(GetEnvironmentVariableW(L"DORAD_EMPTY", buf, 8), 0u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(buf[0], L'\0');

  for (const wchar_t* bad : {L"", L"A=B", static_cast<const wchar_t*>(nullptr)}) {
    SetLastError(0);
    EXPECT_FALSE(SetEnvironmentVariableW(bad, L"x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(GetEnvironmentVariableW(nullptr, buf, 8), 0u);
}

TEST_F(Environment, ExpandsVariables) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"DORAD_A", L"alpha"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"DORAD_PCT", L"%DORAD_A%"));
  struct row {
    const wchar_t* in;
    const wchar_t* out;
  };
  const row rows[] = {
      {L"%SystemRoot%\\System32", L"C:\\Windows\\System32"},
      {L"%systemroot%", L"C:\\Windows"},
      {L"x%DORAD_A%y%DORAD_A%", L"xalphayalpha"},
      {L"%DORAD_UNKNOWN%\\a", L"%DORAD_UNKNOWN%\\a"},
      {L"100%", L"100%"},
      {L"%%", L"%%"},
      {L"%DORAD_UNKNOWN%DORAD_A%", L"%DORAD_UNKNOWN%DORAD_A%"},
      {L"%DORAD_PCT%", L"%DORAD_A%"},  // values are not expanded again
      {L"", L""},
  };
  for (const auto& r : rows) {
    const DWORD needed = ExpandEnvironmentStringsW(r.in, nullptr, 0);
    EXPECT_EQ(needed, std::wcslen(r.out) + 1) << to_utf8(r.in);
    std::wstring buf(needed, L'?');
    EXPECT_EQ(ExpandEnvironmentStringsW(r.in, buf.data(), needed), needed) << to_utf8(r.in);
    EXPECT_STREQ(buf.c_str(), r.out) << to_utf8(r.in);
  }
  wchar_t small[4] = L"abc";
  SetLastError(0);
  EXPECT_EQ(ExpandEnvironmentStringsW(L"%DORAD_A%", small, 4), 6u);
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(ExpandEnvironmentStringsW(nullptr, small, 4), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(EnvironmentEncoding, RoundTripsAnyText) {
  const plx::platform::detail::environment_list env = {
      {L"=C:", L"C:\\Users"}, {L"A", L"line\nbreak\\n"}, {L"B", L"x=y"}, {L"C", L"\U0001F600"}, {L"D", L""}};
  EXPECT_EQ(plx::platform::detail::decode_environment(plx::platform::detail::encode_environment(env)), env);
}

}  // namespace
