// OS version codes, native architecture and processor counts on machines of several profiles.
#include <gtest/gtest.h>

#include "base/root/os_version.h"
#include "base/root/root_init.h"
#include "base/root/root_state.h"
#include "tests/support/machine_fixture.h"

namespace plx::root {
namespace {

TEST(OsVersionCode, ClassifiesEveryLine) {
  constexpr DWORD NT = 2, OLD = 1;
  struct row {
    DWORD platform, major, minor, build;
    int code;
  } rows[] = {
      {NT, 4, 0, 1381, 10},     {NT, 5, 0, 2195, 11},     {NT, 5, 1, 2600, 12},     {NT, 5, 2, 3790, 12},
      {NT, 6, 0, 6002, 13},     {NT, 6, 1, 7601, 14},     {NT, 6, 2, 9200, 15},     {NT, 6, 3, 9600, 16},
      {NT, 6, 4, 9841, 17},     {NT, 7, 0, 0, 17},        {NT, 9, 9, 0, 17},        {NT, 10, 0, 10240, 17},
      {NT, 10, 0, 10585, 17},   {NT, 10, 0, 10586, 18},   {NT, 10, 0, 14393, 19},   {NT, 10, 0, 15063, 20},
      {NT, 10, 0, 16299, 21},   {NT, 10, 0, 17134, 22},   {NT, 10, 0, 17763, 23},   {NT, 10, 0, 18362, 24},
      {NT, 10, 0, 18363, 25},   {NT, 10, 0, 19041, 26},   {NT, 10, 0, 19042, 27},   {NT, 10, 0, 19043, 28},
      {NT, 10, 0, 19044, 29},   {NT, 10, 0, 19045, 30},   {NT, 10, 0, 19046, 31},   {NT, 10, 0, 19047, 32},
      {NT, 10, 0, 21999, 32},   {NT, 10, 0, 22000, 33},   {NT, 10, 0, 22620, 33},   {NT, 10, 0, 22621, 34},
      {NT, 10, 0, 22630, 34},   {NT, 10, 0, 22631, 35},   {NT, 10, 0, 25999, 35},   {NT, 10, 0, 26000, 36},
      {NT, 10, 0, 26100, 36},   {NT, 10, 0, 26199, 36},   {NT, 10, 0, 26200, 37},   {NT, 11, 0, 0, 37},
      {OLD, 4, 0, 950, 1},      {OLD, 4, 0, 0x04001111, 2}, {OLD, 4, 10, 2221, 3},  {OLD, 4, 10, 0x0A002222, 4},
      {OLD, 4, 90, 3000, 5},    {OLD, 3, 10, 0, 0},       {0, 4, 0, 0, 1},          {OLD, 5, 0, 0, 0},
  };
  for (const auto& r : rows)
    EXPECT_EQ(ClassifyOsVersion(r.platform, r.major, r.minor, r.build), r.code)
        << r.platform << " " << r.major << "." << r.minor << "." << r.build;
}

// One machine profile and what the root library must make of it.
struct machine_case {
  const char* name;
  DWORD major, minor, build;
  WORD product_type;
  const wchar_t* architecture;
  const wchar_t* process_architecture;
  int code;
  USHORT native_architecture;
  DWORD cores;  // 3 from the topology; the system's 6 where the system has no topology query
};

const machine_case kMachines[] = {
    {"win10_x64", 10, 0, 19045, 1, L"x64", L"x64", 30, 9, 3},
    {"win11_x64", 10, 0, 22000, 1, L"x64", L"x64", 33, 9, 3},
    {"win11_24h2_arm64", 10, 0, 26100, 1, L"arm64", L"arm64", 36, 12, 3},
    {"major11", 11, 0, 100, 1, L"x64", L"x64", 37, 9, 3},
    {"win10_x86", 10, 0, 19045, 1, L"x86", L"x86", 30, 0, 3},
    {"win10_wow64", 10, 0, 19045, 1, L"x64", L"x86", 30, 9, 3},
    {"server2022", 10, 0, 20348, 3, L"x64", L"x64", 32, 9, 3},
    {"server2008r2", 6, 1, 7601, 3, L"x64", L"x64", 14, 0, 3},
    {"win7_wow64", 6, 1, 7601, 1, L"x64", L"x86", 14, 9, 3},
    {"threshold_6_4", 6, 4, 9841, 1, L"x64", L"x64", 17, 9, 3},
    {"xp_x86", 5, 1, 2600, 1, L"x86", L"x86", 12, 0, 6},
};

class OsFacts : public testing::machine_test, public ::testing::WithParamInterface<machine_case> {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    const machine_case& c = GetParam();
    p.major_version = c.major;
    p.minor_version = c.minor;
    p.build_number = c.build;
    p.product_type = c.product_type;
    p.architecture = c.architecture;
    p.process_architecture = c.process_architecture;
    p.processors = 6;
    p.threads_per_core = 2;
    return p;
  }
  // Entry points are resolved once per process; each machine of these tests is another process's view.
  void SetUp() override {
    testing::machine_test::SetUp();
    NtImports = {};
    NativeArchitecture = 0;
    NativeMachine = 0;
  }
  void TearDown() override {
    while (DynamicImportsReferenceCount() > 0) ReleaseDynamicImports();
    while (CoreReferenceCount() > 0) InitCore(0);
    testing::machine_test::TearDown();
  }
};

TEST_P(OsFacts, CodeArchitectureAndCounts) {
  const machine_case& c = GetParam();
  ASSERT_EQ(InitDynamicImports(1), 0u);
  EXPECT_EQ(OsVersion, c.code);
  // Under WOW64 the architecture comes from IsWow64Process2 or the native system information; from
  // Windows 8 on from the shared page; before that nothing tells it for a native process.
  EXPECT_EQ(NativeArchitecture, c.native_architecture);
  EXPECT_EQ(NativeMachine != 0, std::wstring(c.process_architecture) == L"x86" && std::wstring(c.architecture) != L"x86");
  EXPECT_EQ(SystemFacts.processors, 6u);
  EXPECT_EQ(LogicalProcessorCount, 6u);
  EXPECT_EQ(CoreCount, c.cores);
  EXPECT_NE(SystemFacts.page_size, 0u);
  // The WOW64 entry points exist only in a 32-bit process on a 64-bit system.
  EXPECT_EQ(NtImports.NtWow64GetNativeSystemInformation != nullptr, NativeMachine != 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, OsFacts, ::testing::ValuesIn(kMachines),
                         [](const auto& info) { return std::string(info.param.name); });

class ProcessorCounts : public testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.processors = 7;
    p.threads_per_core = 2;
    return p;
  }
};

TEST_F(ProcessorCounts, CoresAndLogicalProcessorsFromTheTopology) {
  DetectOsVersion();
  ASSERT_EQ(InitDynamicImports(1), 0u);
  EXPECT_EQ(CountProcessors(), 0u);
  EXPECT_EQ(LogicalProcessorCount, 7u);
  EXPECT_EQ(CoreCount, 4u);  // three cores of two and one of one
  // Without the entry point the counts fall back to the system's number of processors.
  const auto saved = NtImports.GetLogicalProcessorInformationEx;
  NtImports.GetLogicalProcessorInformationEx = nullptr;
  EXPECT_EQ(CountProcessors(), 120u);
  EXPECT_EQ(CoreCount, 7u);
  NtImports.GetLogicalProcessorInformationEx = saved;
  ReleaseDynamicImports();
  InitCore(0);
}

}  // namespace
}  // namespace plx::root
