// The version record on machines of several profiles, its predicates and its display name.
#include <gtest/gtest.h>

#include "base/environment/os_version.h"
#include "tests/support/machine_fixture.h"

namespace plx::environment {
namespace {

RTL_OSVERSIONINFOEXW version(DWORD major, DWORD minor, DWORD build, WORD sp = 0, BYTE type = VER_NT_WORKSTATION) {
  RTL_OSVERSIONINFOEXW v{};
  v.dwMajorVersion = major;
  v.dwMinorVersion = minor;
  v.dwBuildNumber = build;
  v.wServicePackMajor = sp;
  v.wProductType = type;
  return v;
}

TEST(OsVersionPredicates, ServicePackAndBuildThresholds) {
  struct row {
    RTL_OSVERSIONINFOEXW v;
    WORD sp;
    bool vista_or_later, windows7_or_later;
  } rows[] = {
      {version(5, 2, 3790, 2), 0, false, false}, {version(6, 0, 6001, 1), 1, true, false},
      {version(6, 0, 6001, 1), 2, false, false}, {version(6, 1, 7600, 0), 1, true, false},
      {version(6, 1, 7601, 1), 1, true, true},   {version(6, 2, 9200), 3, true, true},
      {version(10, 0, 10240), 9, true, true},
  };
  for (const row& r : rows) {
    EXPECT_EQ(detail::is_vista_or_later(r.v, r.sp), r.vista_or_later) << r.v.dwMajorVersion << "." << r.v.dwMinorVersion;
    EXPECT_EQ(detail::is_windows7_or_later(r.v, r.sp), r.windows7_or_later)
        << r.v.dwMajorVersion << "." << r.v.dwMinorVersion << " sp " << r.sp;
  }
  EXPECT_TRUE(detail::is_windows10_build_or_later(version(10, 0, 19045), 19045));
  EXPECT_FALSE(detail::is_windows10_build_or_later(version(10, 0, 19044), 19045));
  EXPECT_TRUE(detail::is_windows10_build_or_later(version(10, 1, 1), 19045));
  EXPECT_TRUE(detail::is_windows10_build_or_later(version(11, 0, 1), 19045));
  EXPECT_FALSE(detail::is_windows10_build_or_later(version(6, 3, 99999), 1));
}

int r2_yes() { return 1; }
int r2_no() { return 0; }

TEST(OsDisplayName, NamesEveryLine) {
  struct row {
    RTL_OSVERSIONINFOEXW v;
    WORD suite;
    platform_kind native;
    int (*r2)();
    const wchar_t* name;
  } rows[] = {
      {version(10, 0, 19045), 0, x64, r2_no, L"Windows 10 (10.0.19045) x64"},
      {version(10, 0, 22631), 0, arm64, r2_no, L"Windows 10 (10.0.22631) arm64"},
      {version(10, 0, 14393, 0, VER_NT_SERVER), 0, x64, r2_no, L"Windows Server 2016 (10.0.14393) x64"},
      {version(10, 0, 17763, 0, VER_NT_SERVER), 0, x64, r2_no, L"Windows Server 2019 (10.0.17763) x64"},
      {version(6, 1, 7601, 1), 0, x86, r2_no, L"Windows 7 SP1 x86"},
      {version(6, 1, 7601, 1, VER_NT_DOMAIN_CONTROLLER), 0, x64, r2_no, L"Windows Server 2008 R2 SP1 x64"},
      {version(6, 0, 6002, 2), 0, x86, r2_no, L"Windows Vista SP2 x86"},
      {version(6, 2, 9200, 0, VER_NT_SERVER), 0, x64, r2_no, L"Windows Server 2012 x64"},
      {version(6, 3, 9600), 0, x64, r2_no, L"Windows 8.1 x64"},
      {version(6, 4, 9841), 0, x64, r2_no, L"Windows 6.4.9841 x64"},
      {version(5, 0, 2195, 4), 0, x86, r2_no, L"Windows 2000 SP4 x86"},
      {version(5, 1, 2600, 3), 0, x86, r2_no, L"Windows XP SP3 x86"},
      {version(5, 2, 3790, 2), 0, x64, r2_yes, L"Windows XP SP2 x64"},
      {version(5, 2, 3790, 0, VER_NT_SERVER), 0x8000, x86, r2_yes, L"Windows Home Server x86"},
      {version(5, 2, 3790, 0, VER_NT_SERVER), 0, x86, r2_yes, L"Windows Server 2003 R2 x86"},
      {version(5, 2, 3790, 1, VER_NT_SERVER), 0, x86, r2_no, L"Windows Server 2003 SP1 x86"},
  };
  for (const row& r : rows) {
    os_version_record record;
    record.info = r.v;
    record.info.wSuiteMask = r.suite;
    record.native_platform = r.native;
    EXPECT_EQ(detail::make_display_name(record, r.r2), r.name);
  }
}

struct machine_case {
  const char* name;
  DWORD major, minor, build;
  const wchar_t* architecture;
  const wchar_t* process_architecture;
  platform_kind native;
  bool product_asked;
};

class VersionRecord : public testing::machine_test, public ::testing::WithParamInterface<machine_case> {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = plx::testing::windows_version(GetParam().major, GetParam().minor, GetParam().build);
    p.architecture = GetParam().architecture;
    p.process_architecture = GetParam().process_architecture;
    return p;
  }
};

TEST_P(VersionRecord, ComesFromTheSystem) {
  const os_version_record r = detail::build_version_record();
  EXPECT_EQ(r.info.dwMajorVersion, GetParam().major);
  EXPECT_EQ(r.info.dwMinorVersion, GetParam().minor);
  EXPECT_EQ(r.info.dwBuildNumber, GetParam().build);
  EXPECT_EQ(r.native_platform, GetParam().native);
  if (GetParam().product_asked) {
    EXPECT_EQ(r.product_kind, static_cast<DWORD>(PRODUCT_PROFESSIONAL));
  } else {
    EXPECT_EQ(r.product_kind, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, VersionRecord,
    ::testing::Values(machine_case{"win10_x64", 10, 0, 19045, L"x64", L"x64", x64, true},
                      machine_case{"win11_arm64_emulated_x86", 10, 0, 22631, L"arm64", L"x86", arm64, true},
                      // Before IsWow64Process2 the WOW64 marker of the thread tells a 64-bit system.
                      machine_case{"win81_wow64", 6, 3, 9600, L"x64", L"x86", x64, true},
                      machine_case{"win7_x86", 6, 1, 7601, L"x86", L"x86", x86, true},
                      machine_case{"xp_x86", 5, 1, 2600, L"x86", L"x86", x86, false}),
    [](const auto& info) { return std::string(info.param.name); });

class OsVersionAccessors : public testing::machine_test {};

TEST_F(OsVersionAccessors, AnswerForTheRunningSystem) {
  EXPECT_EQ(os_version::get_major_version(), 10u);
  EXPECT_EQ(os_version::get_build_number(), 19045u);
  EXPECT_TRUE(os_version::is_windows10());
  EXPECT_TRUE(os_version::is_windows10_1703_or_later());
  EXPECT_TRUE(os_version::is_windows81_or_later());
  EXPECT_FALSE(os_version::is_windows81());
  EXPECT_TRUE(os_version::is_native_x64());
  EXPECT_FALSE(os_version::is_server());
  EXPECT_EQ(os_version::get_display_name(), L"Windows 10 (10.0.19045) x64");
  EXPECT_EQ(os_version::get_version_record(), os_version::get_version_record());  // one record per process
}

}  // namespace
}  // namespace plx::environment
