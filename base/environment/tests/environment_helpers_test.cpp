// Environment variables, Unix times, the user's SID and thread names.
#include <gtest/gtest.h>

#include "base/environment/environment.h"
#include "framework/exceptions/exceptions.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/processes/structured_exceptions.h"
#include "platform/processes/threads/threads.h"
#include "tests/support/machine_fixture.h"

namespace plx::environment {
namespace {

class EnvironmentHelpers : public testing::machine_test {};

constexpr int k_nothing_thrown = 0x7FFFFFFF;

int code_of(void (*call)()) {
  try {
    call();
  } catch (const exceptions::error& e) {
    return e.code();
  }
  return k_nothing_thrown;
}

TEST_F(EnvironmentHelpers, VariablesAndExpansion) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"DORAD_TEST", L"value"));
  EXPECT_EQ(get_environment_variable(L"dorad_test"), L"value");
  EXPECT_EQ(expand_environment_strings(L"[%DORAD_TEST%] in %windir%"), L"[value] in C:\\Windows");
  EXPECT_EQ(expand_environment_strings(L""), L"");

  EXPECT_EQ(code_of([] { get_environment_variable(L"DORAD_MISSING"); }), static_cast<int>(ERROR_ENVVAR_NOT_FOUND));
  // An empty variable counts as missing.
  ASSERT_TRUE(SetEnvironmentVariableW(L"DORAD_EMPTY", L""));
  EXPECT_NE(code_of([] { get_environment_variable(L"DORAD_EMPTY"); }), k_nothing_thrown);
  EXPECT_EQ(code_of([] { expand_environment_strings(L"%DORAD_MISSING%\\x"); }),
            static_cast<int>(ERROR_ENVVAR_NOT_FOUND));
  try {
    expand_environment_strings(L"50% off");
    FAIL() << "a lone percent sign is an unexpanded variable";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Unable to expand all environment variables for source '50% off'!");
  }
}

TEST(UnixTime, ConvertsToFileTime) {
  EXPECT_EQ(unix_time_to_file_time(0), 116444736000000000ULL);
  EXPECT_EQ(unix_time_to_file_time(1), 116444736010000000ULL);
  EXPECT_EQ(unix_time_to_file_time(1700000000), 133444736000000000ULL);
}

TEST_F(EnvironmentHelpers, CurrentUserSidIsTheProfileUser) {
  EXPECT_EQ(get_current_user_sid(), plx::platform::machine_profile{}.user_sid);
}

TEST_F(EnvironmentHelpers, ThreadDescriptionThroughTheSystem) {
  EXPECT_EQ(set_thread_description(GetCurrentThread(), L"worker \u00e9"), S_OK);
  PWSTR name = nullptr;
  ASSERT_EQ(GetThreadDescription(GetCurrentThread(), &name), S_OK);
  EXPECT_STREQ(name, L"worker \u00e9");
  LocalFree(name);
}

// Before Windows 10 1607 the name goes to the debugger through its naming exception.
class OlderSystemThreadName : public testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.major_version = 6;
    p.minor_version = 1;
    p.build_number = 7601;
    return p;
  }

  struct seen_exception {
    DWORD code;
    ULONG_PTR type, thread;
    std::string name;
  };
  static inline seen_exception seen;
  static LONG NTAPI watch(EXCEPTION_POINTERS* p) {
    seen.code = p->ExceptionRecord->ExceptionCode;
    if (p->ExceptionRecord->NumberParameters == 4) {
      seen.type = p->ExceptionRecord->ExceptionInformation[0];
      seen.name = reinterpret_cast<const char*>(p->ExceptionRecord->ExceptionInformation[1]);
      seen.thread = p->ExceptionRecord->ExceptionInformation[2];
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }
};

TEST_F(OlderSystemThreadName, RaisesTheNamingExceptionAndHandlesIt) {
  seen = {};
  PVOID handler = AddVectoredExceptionHandler(1, watch);
  EXPECT_EQ(set_thread_description(GetCurrentThread(), L"worker \u00e9"), S_OK);
  RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(seen.code, 0x406D1388u);
  EXPECT_EQ(seen.type, 0x1000u);
  EXPECT_EQ(seen.name, "worker \xC3\xA9");
  EXPECT_EQ(seen.thread, GetCurrentThreadId());
}

}  // namespace
}  // namespace plx::environment
