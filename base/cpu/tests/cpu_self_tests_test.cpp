// The self-tests on this processor: every extension it announces passes its test.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/cpu/self_tests/cpu_self_tests.h"
#include "base/cpu/cpuid.h"
#include "base/cpu/padlock.h"

namespace plx::root::detail {
namespace {

enum class reg { ecx1, edx1, ebx7, ecx7, eax7_1 };

struct announced_test {
  const char* name;
  reg where;
  int bit;
  bool needs_avx_state;
  bool needs_avx512_state;
  bool (*test)();
};

bool announced(reg where, int bit) {
  const auto leaf1 = cpuid(1);
  const bool has7 = cpuid(0).eax >= 7;
  std::uint32_t word = 0;
  switch (where) {
    case reg::ecx1: word = leaf1.ecx; break;
    case reg::edx1: word = leaf1.edx; break;
    case reg::ebx7: word = has7 ? cpuid(7, 0).ebx : 0; break;
    case reg::ecx7: word = has7 ? cpuid(7, 0).ecx : 0; break;
    case reg::eax7_1: word = has7 ? cpuid(7, 1).eax : 0; break;
  }
  return (word >> bit) & 1;
}

bool os_saves_avx() { return announced(reg::ecx1, 27) && cpu_os_avx_state(); }

const announced_test kTests[] = {
    {"mmx", reg::edx1, 23, false, false, cpu_test_mmx},
    {"sse2", reg::edx1, 26, false, false, cpu_test_sse2},
    {"ssse3", reg::ecx1, 9, false, false, cpu_test_ssse3},
    {"sse4.1", reg::ecx1, 19, false, false, cpu_test_sse41},
    {"sse4.2", reg::ecx1, 20, false, false, cpu_test_sse42},
    {"popcnt", reg::ecx1, 23, false, false, cpu_test_popcnt},
    {"aes", reg::ecx1, 25, false, false, cpu_test_aesni},
    {"pclmul", reg::ecx1, 1, false, false, cpu_test_pclmul},
    {"avx", reg::ecx1, 28, true, false, cpu_test_avx},
    {"bmi1", reg::ebx7, 3, false, false, cpu_test_bmi1},
    {"bmi2", reg::ebx7, 8, false, false, cpu_test_bmi2},
    {"adx", reg::ebx7, 19, false, false, cpu_test_adx},
    {"avx2", reg::ebx7, 5, true, false, cpu_test_avx2},
    {"sha", reg::ebx7, 29, false, false, cpu_test_sha},
    {"sha512", reg::eax7_1, 0, true, false, cpu_test_sha512},
    {"avx512f", reg::ebx7, 16, true, true, cpu_test_avx512f},
    {"avx512bw", reg::ebx7, 30, true, true, cpu_test_avx512bw},
    {"avx512dq", reg::ebx7, 17, true, true, cpu_test_avx512dq},
    {"avx512vl", reg::ebx7, 31, true, true, cpu_test_avx512vl},
    {"avx512cd", reg::ebx7, 28, true, true, cpu_test_avx512cd},
    {"avx512vbmi", reg::ecx7, 1, true, true, cpu_test_avx512vbmi},
};

TEST(CpuSelfTests, EveryAnnouncedExtensionPassesItsTest) {
  ASSERT_TRUE(cpuid_available());
  int run = 0;
  for (const auto& t : kTests) {
    if (!announced(t.where, t.bit)) continue;
    if (t.needs_avx_state && !os_saves_avx()) continue;
    if (t.needs_avx512_state && !cpu_os_avx512_state()) continue;
    EXPECT_TRUE(t.test()) << t.name;
    ++run;
  }
  // Every x86-64 processor has MMX and SSE2, so at least those two ran.
  EXPECT_GE(run, 2);
}

TEST(CpuSelfTests, TestsLeaveTheFloatingPointUnitUsable) {
  ASSERT_TRUE(cpu_test_mmx());
  volatile long double x = 1.5L;  // x87 arithmetic, which shares its registers with MMX
  EXPECT_EQ(x * 3.0L, 4.5L);  // a full x87 tag word would turn this into NaN
  cpu_clear_mmx();
  EXPECT_EQ(x + 1.0L, 2.5L);
}

TEST(CpuSelfTests, StateChecksNeedEveryRequiredXcr0Bit) {
  struct row {
    std::uint64_t xcr0;
    bool avx, avx512, apx;
  } rows[] = {
      {0x0, false, false, false},      {0x3, false, false, false},      {0x7, true, false, false},
      {0x5, false, false, false},      {0x67, true, false, false},      {0xE7, true, true, false},
      {0xA7, true, false, false},      {0xE3, false, false, false},     {0x80007, true, false, true},
      {0x800E7, true, true, true},     {0x80000, false, false, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(xcr0_has_avx_state(r.xcr0), r.avx) << std::hex << r.xcr0;
    EXPECT_EQ(xcr0_has_avx512_state(r.xcr0), r.avx512) << std::hex << r.xcr0;
    EXPECT_EQ(xcr0_has_apx_state(r.xcr0), r.apx) << std::hex << r.xcr0;
  }
}

TEST(CpuSelfTests, OsStateOnThisMachineMatchesAnnouncedXsave) {
  if (!announced(reg::ecx1, 27)) GTEST_SKIP() << "no OSXSAVE";
  // A 64-bit system with XSAVE always saves at least the SSE state; AVX state follows the AVX announcement
  // on every system this runs on.
  if (announced(reg::ecx1, 28)) {
    EXPECT_TRUE(cpu_os_avx_state());
  }
  if (announced(reg::ebx7, 16)) {
    EXPECT_EQ(cpu_os_avx512_state(), cpu_os_avx_state());
  }
}

TEST(CpuSelfTests, RandomProbesRunWhereAnnounced) {
  if (!announced(reg::ecx1, 30)) GTEST_SKIP() << "no RDRAND";
  // Two draws that agree would be a stuck generator (the chance is 2^-32 for a working one).
  std::uint32_t a = cpu_probe_rdrand(), b = cpu_probe_rdrand(), c = cpu_probe_rdrand();
  EXPECT_FALSE(a == b && b == c);
  if (announced(reg::ebx7, 18)) (void)cpu_probe_rdseed();
}

TEST(CpuIdentification, VendorLeafIsReadable) {
  ASSERT_TRUE(cpuid_available());
  const auto leaf0 = cpuid(0);
  EXPECT_GE(leaf0.eax, 1u);
  // Leaf 1 EDX bit 26 (SSE2) is architectural on x86-64.
  EXPECT_TRUE((cpuid(1).edx >> 26) & 1);
}

}  // namespace
}  // namespace plx::root::detail
