#include <gtest/gtest.h>

#include "platform/machine/system_info/system_info.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr DWORDLONG kGiB = 1ULL << 30;

// 16 GiB of physical memory, a page file of 3 GiB, the virtual space from the host.
class MemoryStatus : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = machine_test::profile();
    Json::Value& memory = p.document["memory"];
    memory["load"] = 37;
    memory["physical"]["total"] = Json::UInt64(16 * kGiB);
    memory["physical"]["available"] = Json::UInt64(10 * kGiB);
    memory["page_file"]["total"] = Json::UInt64(3 * kGiB);
    memory["page_file"]["available"] = Json::UInt64(kGiB);
    return p;
  }
};

TEST_F(MemoryStatus, TheProfilesSizesAndTheirThirtyTwoBitForm) {
  MEMORYSTATUSEX ex{};
  ex.dwLength = sizeof ex;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
  EXPECT_EQ(ex.dwMemoryLoad, 37u);
  EXPECT_EQ(ex.ullTotalPhys, 16 * kGiB);
  EXPECT_EQ(ex.ullAvailPageFile, kGiB);
  EXPECT_EQ(ex.ullTotalVirtual, 0x7FFFFFFE0000ull);  // not in the profile: the host's answer

  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwLength, sizeof status);
  EXPECT_EQ(status.dwMemoryLoad, 37u);
  EXPECT_EQ(status.dwTotalPhys, 0xFFFFFFFFu);
  EXPECT_EQ(status.dwAvailPhys, 0xFFFFFFFFu);
  EXPECT_EQ(status.dwTotalPageFile, 3 * kGiB);
  EXPECT_EQ(status.dwAvailPageFile, kGiB);
  EXPECT_EQ(status.dwTotalVirtual, 0xFFFFFFFFu);
}

}  // namespace

namespace {

// A machine idle a quarter of the time, its clock a thousand times faster than real time.
class ScriptedProcessorTimes : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = machine_test::profile();
    p.time_scale = 1000;
    p.document["system_idle_share"] = 0.25;
    return p;
  }
};

TEST_F(ScriptedProcessorTimes, TheIdleShareOfTheProfileHoldsBetweenTwoSamples) {
  const auto value = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  FILETIME idle1{}, kernel1{}, user1{}, idle2{}, kernel2{}, user2{};
  ASSERT_TRUE(GetSystemTimes(&idle1, &kernel1, &user1));
  Sleep(2000);  // machine milliseconds
  ASSERT_TRUE(GetSystemTimes(&idle2, &kernel2, &user2));
  const double idle = static_cast<double>(value(idle2) - value(idle1));
  const double busy = static_cast<double>((value(kernel2) - value(kernel1)) + (value(user2) - value(user1)));
  ASSERT_GT(busy, 0);
  EXPECT_NEAR(idle / busy, 0.25, 0.01);
  EXPECT_GE(value(kernel2) - value(kernel1), value(idle2) - value(idle1)) << "kernel time holds the idle time";
}

}  // namespace
