// The detection on the processor that runs the tests, against what its CPUID announces.
#include <gtest/gtest.h>

#include <cstring>

#include "base/cpu/self_tests/cpu_self_tests.h"
#include "base/cpu/cpuid.h"
#include "base/root/cpu_features.h"
#include "base/root/root_init.h"
#include "base/root/root_state.h"
#include "platform/processes/structured_exceptions.h"

namespace plx::root {
namespace {

using namespace cpu;

TEST(RealProcessor, ReportsOnlyAnnouncedFeaturesAndTheX8664Baseline) {
  CpuFeatures f;
  DWORD signature = 0;
  char vendor[13], brand[49], hypervisor[13];
  ASSERT_EQ(DetectCpuFeatures(&signature, vendor, brand, hypervisor, &f), 0u);
  EXPECT_EQ(signature, detail::cpuid(1).eax);
  const std::uint32_t baseline = kFpu | kMmx | kSse | kSse2;
  EXPECT_EQ(f.features & baseline, baseline);

  const auto l1 = detail::cpuid(1), l7 = detail::cpuid(7, 0);
  const struct {
    std::uint32_t feature, word;
    int bit;
  } sources[] = {{kSse3, l1.ecx, 0},  {kSsse3, l1.ecx, 9},  {kSse41, l1.ecx, 19}, {kSse42, l1.ecx, 20},
                 {kAes, l1.ecx, 25},  {kPclmul, l1.ecx, 1}, {kAvx, l1.ecx, 28},   {kPopcnt, l1.ecx, 23},
                 {kAvx2, l7.ebx, 5},  {kBmi1, l7.ebx, 3},   {kBmi2, l7.ebx, 8},   {kAdx, l7.ebx, 19},
                 {kSha, l7.ebx, 29},  {kAvx512f, l7.ebx, 16}, {kAvx512bw, l7.ebx, 30}, {kAvx512dq, l7.ebx, 17},
                 {kAvx512vl, l7.ebx, 31}, {kAvx512cd, l7.ebx, 28}, {kAvx512vbmi, l7.ecx, 1}};
  for (const auto& s : sources) {
    const bool announced = (s.word >> s.bit) & 1;
    if (!announced) {
      EXPECT_FALSE(f.features & s.feature) << std::hex << s.feature;
    }
  }
  // A correct processor with a system that saves its registers keeps what it announces.
  const bool avx_state = ((l1.ecx >> 27) & 1) && detail::cpu_os_avx_state();
  for (const auto& s : sources) {
    const bool announced = (s.word >> s.bit) & 1;
    const bool needs_avx = s.feature >= kAvx && s.feature != kPopcnt && s.feature != kAdx && s.feature != kSha;
    if (announced && (!needs_avx || avx_state) && s.feature < kAvx512f) {
      EXPECT_TRUE(f.features & s.feature) << std::hex << s.feature;
    }
  }
  if (std::memcmp(vendor, "GenuineIntel", 12) == 0) {
    EXPECT_TRUE(f.tuning & kIntel);
  }
}

TEST(RealProcessor, EveryReportedFeatureWithATestPassesIt) {
  CpuFeatures f;
  DetectCpuFeatures(nullptr, nullptr, nullptr, nullptr, &f);
  const struct {
    std::uint32_t feature;
    cpu_check check;
  } tests[] = {{kSsse3, cpu_check::ssse3},       {kSse41, cpu_check::sse41},       {kSse42, cpu_check::sse42},
               {kPopcnt, cpu_check::popcnt},     {kPclmul, cpu_check::pclmul},     {kAes, cpu_check::aes},
               {kAvx, cpu_check::avx},           {kBmi1, cpu_check::bmi1},         {kBmi2, cpu_check::bmi2},
               {kAdx, cpu_check::adx},           {kAvx2, cpu_check::avx2},         {kSha, cpu_check::sha},
               {kSha512, cpu_check::sha512},     {kAvx512f, cpu_check::avx512f},   {kAvx512bw, cpu_check::avx512bw},
               {kAvx512dq, cpu_check::avx512dq}, {kAvx512vl, cpu_check::avx512vl}, {kAvx512cd, cpu_check::avx512cd},
               {kAvx512vbmi, cpu_check::avx512vbmi}};
  for (const auto& t : tests)
    if (f.features & t.feature) {
      EXPECT_EQ(real_cpu_source().run(t.check), probe_outcome::pass) << std::hex << t.feature;
    }
}

TEST(RealProcessor, AMissingExtensionFaultsInsteadOfCrashing) {
  // RDSEED or SHA-512 are missing on many processors; whichever is absent must come back as a fault.
  const bool has_sha512 = detail::cpuid(0).eax >= 7 && (detail::cpuid(7, 1).eax & 1);
  if (has_sha512) GTEST_SKIP() << "this processor has every extension probed here";
  EXPECT_EQ(real_cpu_source().run(cpu_check::sha512), probe_outcome::fault);
  // PadLock instructions do not exist outside VIA and Zhaoxin processors.
  if (detail::cpuid(0xC0000000u).eax < 0xC0000001u) {
    EXPECT_EQ(real_cpu_source().run(cpu_check::padlock_rng), probe_outcome::fault);
  }
}

TEST(RealProcessor, DigestEngineStartPublishesTheFeatures) {
  CpuInfo = {};
  EXPECT_FALSE(init_digest_engines(0x100)) << "low byte zero: nothing";
  EXPECT_EQ(CpuInfo.features.features, 0u);
  EXPECT_FALSE(init_digest_engines(1));
  CpuFeatures expected;
  DetectCpuFeatures(nullptr, nullptr, nullptr, nullptr, &expected);
  EXPECT_EQ(CpuInfo.features.features, expected.features);
  EXPECT_EQ(CpuInfo.features.tuning, expected.tuning);
  EXPECT_NE(CpuInfo.page_size, 0u);
  EXPECT_NE(AllocationHooks.allocate, nullptr);
}

}  // namespace
}  // namespace plx::root
