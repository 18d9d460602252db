#include <gtest/gtest.h>

#include <string>

#include "base/root/queries/root_facts.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::machine_profile;

struct version_case {
  const char* label;
  DWORD major, minor, build;
  int code;
};

const version_case k_versions[] = {
    {"Nt4", 4, 0, 1381, 10},        {"Win2000", 5, 0, 2195, 11},    {"Xp", 5, 1, 2600, 12},
    {"Server2003", 5, 2, 3790, 12}, {"Vista", 6, 0, 6002, 13},      {"Win7", 6, 1, 7601, 14},
    {"Win8", 6, 2, 9200, 15},       {"Win81", 6, 3, 9600, 16},      {"Nt64", 6, 4, 9841, 17},
    {"Major7", 7, 0, 1, 17},        {"Win10First", 10, 0, 10240, 17}, {"Win10_1511", 10, 0, 10586, 18},
    {"Win10_18362", 10, 0, 18362, 24}, {"Win10_18363", 10, 0, 18363, 25}, {"Win10_19045", 10, 0, 19045, 30},
    {"Win10_19047", 10, 0, 19047, 32}, {"Win11_22000", 10, 0, 22000, 33}, {"Win11_22621", 10, 0, 22621, 34},
    {"Win11_22631", 10, 0, 22631, 35}, {"Win11_26100", 10, 0, 26100, 36}, {"Win11_26200", 10, 0, 26200, 37},
    {"Major11", 11, 0, 1, 37},
};

class RootFactsVersion : public plx::testing::machine_test, public ::testing::WithParamInterface<version_case> {
 protected:
  machine_profile profile() const override {
    return plx::testing::windows_version(GetParam().major, GetParam().minor, GetParam().build);
  }
};

TEST_P(RootFactsVersion, Code) { EXPECT_EQ(plx::root::queries_detail::os_version_code(), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(Profiles, RootFactsVersion, ::testing::ValuesIn(k_versions),
                         [](const auto& info) { return std::string(info.param.label); });

struct architecture_case {
  const char* label;
  const wchar_t* architecture;
  const wchar_t* process_architecture;
  int native;
};

const architecture_case k_architectures[] = {
    {"X64", L"x64", L"x64", 9},
    {"X86OnX64", L"x64", L"x86", 9},
    {"X86", L"x86", L"x86", 0},
    {"X86OnArm64", L"arm64", L"x86", 12},
};

class RootFactsArchitecture : public plx::testing::machine_test,
                              public ::testing::WithParamInterface<architecture_case> {
 protected:
  machine_profile profile() const override {
    machine_profile p;
    p.architecture = GetParam().architecture;
    p.process_architecture = GetParam().process_architecture;
    return p;
  }
};

TEST_P(RootFactsArchitecture, Native) {
  EXPECT_EQ(plx::root::queries_detail::native_architecture(), GetParam().native);
}

INSTANTIATE_TEST_SUITE_P(Profiles, RootFactsArchitecture, ::testing::ValuesIn(k_architectures),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
