// Processor detection over described processors: what is announced, what the system saves and what the
// self-tests confirm.
#include <gtest/gtest.h>

#include "base/root/cpu_features.h"
#include "base/root/tests/fake_cpu.h"

namespace plx::root {
namespace {

using namespace cpu;
using testing::fake_cpu;
using testing::leaf_reg;

constexpr const char* kIntelVendor = "GenuineIntel";
constexpr const char* kAmdVendor = "AuthenticAMD";

// A processor that announces everything from x87 to the AVX-512 subsets and SHA.
fake_cpu full_processor(const char* vendor = kIntelVendor, std::uint32_t signature = fake_cpu::signature(6, 0x8C)) {
  fake_cpu cpu(vendor, signature);
  for (int b : {0, 23, 25, 26}) cpu.set(leaf_reg::edx1, b);
  for (int b : {0, 1, 9, 19, 20, 23, 25, 28, 30}) cpu.set(leaf_reg::ecx1, b);
  for (int b : {3, 5, 8, 9, 16, 17, 18, 19, 28, 29, 30, 31}) cpu.set(leaf_reg::ebx7, b);
  cpu.set(leaf_reg::ecx7, 1);
  return cpu;
}

constexpr std::uint32_t kFullFeatures = kFpu | kMmx | kSse | kSse2 | kSse3 | kSsse3 | kSse41 | kSse42 | kAes | kPclmul |
                                        kAvx | kAvx2 | kBmi1 | kBmi2 | kPopcnt | kAdx | kRdrand | kSha | kAvx512f |
                                        kAvx512bw | kAvx512dq | kAvx512vl | kAvx512vbmi | kAvx512cd;

CpuFeatures detect(const fake_cpu& cpu) {
  CpuFeatures f;
  DetectCpuFeatures(nullptr, nullptr, nullptr, nullptr, &f, cpu);
  return f;
}

TEST(CpuDetection, ConfirmedProcessorKeepsEveryAnnouncedFeature) {
  fake_cpu cpu = full_processor();
  CpuFeatures f;
  DWORD signature = 0;
  char vendor[13], brand[49], hypervisor[13];
  EXPECT_EQ(DetectCpuFeatures(&signature, vendor, brand, hypervisor, &f, cpu), 0u);
  EXPECT_EQ(f.features, kFullFeatures);
  EXPECT_EQ(f.tuning & (kIntel | kRdseed | kErms), kIntel | kRdseed | kErms);
  EXPECT_EQ(signature, fake_cpu::signature(6, 0x8C));
  EXPECT_STREQ(vendor, "GenuineIntel");
  EXPECT_STREQ(hypervisor, "");
  // Every announced feature with a test was tested, and nothing else.
  EXPECT_TRUE(cpu.ran.count(cpu_check::avx512vbmi));
  EXPECT_FALSE(cpu.ran.count(cpu_check::sha512));
  EXPECT_FALSE(cpu.mmx_cleared);
}

TEST(CpuDetection, WithoutCpuidNothingIsReported) {
  fake_cpu cpu = full_processor();
  cpu.cpuid_present = false;
  const CpuFeatures f = detect(cpu);
  EXPECT_EQ(f.features, 0u);
  EXPECT_EQ(f.tuning, 0u);
  EXPECT_TRUE(cpu.ran.empty());
}

TEST(CpuDetection, WithoutTheOsSaveFlagNoAvxIsReported) {
  fake_cpu cpu = full_processor(kAmdVendor, fake_cpu::signature(0x15, 0x02));
  cpu.leaf(0x80000000u, 0, {0x80000001u, 0, 0, 0}).leaf(0x80000001u, 0, {0, 0, 1u << 11, 0});
  EXPECT_TRUE(detect(cpu).features & kXop) << "XOP is announced by this processor";
  cpu.set(leaf_reg::ecx1, 27, false);
  cpu.ran.clear();
  const CpuFeatures f = detect(cpu);
  EXPECT_EQ(f.features & (kAvx | kXop | kAvx2 | kAvx512Group), 0u);
  EXPECT_EQ(f.features & (kSse42 | kAes | kSha), kSse42 | kAes | kSha);
  EXPECT_FALSE(cpu.ran.count(cpu_check::os_avx_state));
}

TEST(CpuDetection, XmmAndYmmStateWithoutZmmStateDropsOnlyAvx512) {
  fake_cpu cpu = full_processor();
  cpu.xcr0 = 0x7;
  const CpuFeatures f = detect(cpu);
  EXPECT_EQ(f.features & kAvx512Group, 0u);
  EXPECT_EQ(f.features & (kAvx | kAvx2), kAvx | kAvx2);
  cpu.xcr0 = 0x3;  // no YMM state either
  EXPECT_EQ(detect(cpu).features & (kAvx | kAvx2 | kAvx512f), 0u);
}

TEST(CpuDetection, FailedMmxOrSse2TestClearsEverything) {
  for (cpu_check check : {cpu_check::mmx, cpu_check::sse2}) {
    for (probe_outcome outcome : {probe_outcome::fail, probe_outcome::fault}) {
      fake_cpu cpu = full_processor();
      cpu.outcome(check, outcome);
      const CpuFeatures f = detect(cpu);
      EXPECT_EQ(f.features, 0u);
      EXPECT_EQ(f.tuning, 0u);
      EXPECT_EQ(cpu.mmx_cleared, check == cpu_check::mmx);
      EXPECT_FALSE(cpu.ran.count(cpu_check::avx));
    }
  }
}

TEST(CpuDetection, ShaIsKeptWithoutAvx) {
  fake_cpu cpu = full_processor();
  cpu.set(leaf_reg::ecx1, 28, false);
  const CpuFeatures f = detect(cpu);
  EXPECT_TRUE(f.features & kSha);
  EXPECT_EQ(f.features & (kAvx | kAvx2 | kBmi1 | kBmi2 | kAdx | kAvx512Group), 0u);
  cpu.set(leaf_reg::ecx1, 19, false);  // SHA needs SSE4.1, which also takes SSE4.2 and the rest with it
  EXPECT_EQ(detect(cpu).features & (kSha | kSse41 | kSse42), 0u);
}

// What one check's failure or fault does to a fully confirmed processor.
struct outcome_case {
  cpu_check check;
  probe_outcome outcome;
  std::uint32_t withdrawn_features;  // ~0 for "everything"
  std::uint32_t withdrawn_tuning;
};

TEST(CpuDetection, EachCheckWithdrawsWhatItGuards) {
  const auto F = probe_outcome::fail, X = probe_outcome::fault;
  const std::uint32_t all = ~0u;
  const outcome_case cases[] = {
      {cpu_check::ssse3, F, all, all},
      {cpu_check::sse41, X, all, all},
      {cpu_check::sse42, F, all, all},
      {cpu_check::popcnt, F, kPopcnt, 0},
      {cpu_check::popcnt, X, all, all},
      {cpu_check::pclmul, F, kPclmul, kFastPclmul},
      {cpu_check::aes, F, kAes, 0},
      {cpu_check::aes, X, all, all},
      {cpu_check::os_avx_state, X, kAvx | kAvx2 | kBmi1 | kBmi2 | kAdx | kAvx512Group, kAvx512fp16},
      {cpu_check::avx, F, all, all},
      {cpu_check::avx, X, kAvx | kAvx2 | kBmi1 | kBmi2 | kAdx | kAvx512Group, kAvx512fp16},
      {cpu_check::bmi1, F, all, all},
      {cpu_check::adx, X, all, all},
      {cpu_check::rdrand, F, 0, 0},
      {cpu_check::rdrand, X, kRdrand, kRdseed},
      {cpu_check::rdseed, X, 0, kRdseed},
      {cpu_check::avx2, F, all, all},
      {cpu_check::sha, F, all, all},
      {cpu_check::os_avx512_state, X, kAvx512Group, kAvx512fp16},
      {cpu_check::avx512f, F, kAvx512Group, kAvx512fp16},
      {cpu_check::avx512f, X, all, all},
      {cpu_check::avx512dq, F, kAvx512Group, kAvx512fp16},
      {cpu_check::avx512vbmi, X, all, all},
  };
  for (const auto& c : cases) {
    fake_cpu cpu = full_processor();
    cpu.set(leaf_reg::edx7, 23);  // FP16
    const CpuFeatures before = detect(cpu);
    ASSERT_EQ(before.features, kFullFeatures);
    cpu.outcome(c.check, c.outcome);
    const CpuFeatures after = detect(cpu);
    const auto where = ::testing::Message() << "check " << static_cast<int>(c.check) << " outcome "
                                            << static_cast<int>(c.outcome);
    EXPECT_EQ(after.features, before.features & ~c.withdrawn_features) << where;
    EXPECT_EQ(after.tuning, before.tuning & ~c.withdrawn_tuning) << where;
  }
}

TEST(CpuDetection, Sha512IsTestedOnlyOnTopOfAvx2) {
  fake_cpu cpu = full_processor();
  cpu.set(leaf_reg::eax7_1, 0);
  EXPECT_TRUE(detect(cpu).features & kSha512);
  cpu.outcome(cpu_check::sha512, probe_outcome::fail);
  EXPECT_EQ(detect(cpu).features, kFullFeatures);
  cpu.outcome(cpu_check::sha512, probe_outcome::pass).set(leaf_reg::ebx7, 5, false);
  EXPECT_FALSE(detect(cpu).features & kSha512);
}

TEST(CpuDetection, Avx512SubsetsWithoutFoundationAreWithdrawn) {
  fake_cpu cpu = full_processor();
  cpu.set(leaf_reg::ebx7, 21).set(leaf_reg::ecx7, 6);  // IFMA and VBMI2, which have no test of their own
  EXPECT_EQ(detect(cpu).features & kAvx512Group, kAvx512Group);
  cpu.set(leaf_reg::ebx7, 16, false);
  EXPECT_EQ(detect(cpu).features & kAvx512Group, 0u);
}

TEST(CpuDetection, Avx10VersionNeedsAvx2AndTheZmmState) {
  fake_cpu cpu = full_processor();
  cpu.leaf_ref(0, 0).eax = 0x24;
  cpu.leaf_ref(7, 1).edx = 1u << 19;
  cpu.leaf(0x24, 0, {0, 0x70002, 0, 0});  // version 2, 128/256/512-bit vectors
  EXPECT_EQ(detect(cpu).tuning & kAvx10All, (2u << 16) | kAvx10With512);
  cpu.leaf(0x24, 0, {0, 0x30009, 0, 0});  // version 9 keeps its low three bits; 256-bit only
  EXPECT_EQ(detect(cpu).tuning & kAvx10All, (1u << 16) | kAvx10Only256);
  cpu.xcr0 = 0x7;
  EXPECT_EQ(detect(cpu).tuning & kAvx10All, 0u);
}

// --- Tuning word -------------------------------------------------------------------------------------------

struct tuning_case {
  const char* vendor;
  std::uint32_t family, model;
  std::uint32_t expected;  // of the bits in kTuningBits
};
constexpr std::uint32_t kTuningBits =
    kOldProcessor | kLowPower | kIntel | kSandyBridge | kFastPclmul | kFastSse42 | kFastSsse3;

TEST(CpuDetection, VendorTuningRules) {
  const std::uint32_t fast3 = kFastPclmul | kFastSse42 | kFastSsse3;
  const tuning_case cases[] = {
      {"GenuineIntel", 6, 0x1C, kOldProcessor | kLowPower | kIntel | kFastSse42},
      {"GenuineIntel", 6, 0x36, kOldProcessor | kLowPower | kIntel | kFastSse42},
      {"GenuineIntel", 6, 0x37, kLowPower | kIntel | kFastSse42},
      {"GenuineIntel", 6, 0x4D, kLowPower | kIntel | kFastSse42},
      {"GenuineIntel", 6, 0x2A, kSandyBridge | kIntel | kFastSse42 | kFastSsse3},
      {"GenuineIntel", 6, 0x4F, kSandyBridge | kIntel | kFastSse42 | kFastSsse3},
      {"GenuineIntel", 6, 0x3C, kIntel | fast3},
      {"GenuineIntel", 6, 0x3F, kIntel | fast3},
      {"GenuineIntel", 6, 0x3B, kIntel | kFastSse42 | kFastSsse3},
      {"GenuineIntel", 6, 0x5C, kIntel | kFastSse42 | kFastSsse3},
      {"GenuineIntel", 6, 0x7A, kIntel | kFastSse42 | kFastSsse3},
      {"GenuineIntel", 6, 0x16, kIntel | kFastSse42},
      {"GenuineIntel", 6, 0x0F, kIntel | kFastSse42},
      {"GenuineIntel", 5, 0x04, kOldProcessor | kIntel | kFastSse42 | kFastSsse3},
      {"GenuineIntel", 0xF, 0x04, kIntel | kFastSse42 | kFastSsse3},
      {"GenuineIotel", 6, 0x8C, kIntel | fast3},
      {"AuthenticAMD", 4, 0x0, kOldProcessor},
      {"AuthenticAMD", 5, 0x5, kOldProcessor},
      {"AuthenticAMD", 5, 0xA, kOldProcessor},
      {"AuthenticAMD", 5, 0x8, 0},
      {"AuthenticAMD", 0x15, 0x2, 0},
      {"AuthenticAMD", 0x16, 0x0, kFastPclmul | kFastSse42},
      {"AuthenticAMD", 0x17, 0x31, fast3},
      {"HygonGenuine", 0x18, 0x0, fast3},
      {"CentaurHauls", 6, 0x0E, kOldProcessor | kFastPclmul | kFastSsse3},
      {"CentaurHauls", 6, 0x0F, kFastPclmul | kFastSsse3},
      {"CentaurHauls", 5, 0x0F, kOldProcessor | kFastPclmul | kFastSsse3},
      {"  Shanghai  ", 7, 0x3B, kFastPclmul | kFastSsse3},
      {"SomeOtherCPU", 6, 0x3C, 0},
  };
  for (const auto& c : cases) {
    fake_cpu cpu = full_processor(c.vendor, fake_cpu::signature(c.family, c.model));
    const CpuFeatures f = detect(cpu);
    EXPECT_EQ(f.tuning & kTuningBits, c.expected)
        << c.vendor << " family " << std::hex << c.family << " model " << c.model;
    // The low-power cores never get the fast SSSE3 path.
    if (f.tuning & kLowPower) {
      EXPECT_FALSE(f.tuning & kFastSsse3);
    }
  }
}

TEST(CpuDetection, FastPathsNeedTheirFeature) {
  fake_cpu cpu = full_processor(kIntelVendor, fake_cpu::signature(6, 0x3C));
  cpu.set(leaf_reg::ecx1, 1, false).set(leaf_reg::ecx1, 9, false);  // no PCLMULQDQ, no SSSE3
  const CpuFeatures f = detect(cpu);
  EXPECT_EQ(f.tuning & (kFastPclmul | kFastSsse3), 0u);
  // SSSE3 gone takes SSE4.1 and SSE4.2 with it, so the fast SSE4.2 bit goes too.
  EXPECT_EQ(f.tuning & kFastSse42, 0u);
}

TEST(CpuDetection, HypervisorVendorIsRead) {
  fake_cpu cpu = full_processor();
  cpu.set(leaf_reg::ecx1, 31).leaf(0x40000000u, 0, {0x40000006u, 0x7263694D, 0x666F736F, 0x76482074});
  char hypervisor[13];
  CpuFeatures f;
  DetectCpuFeatures(nullptr, nullptr, nullptr, hypervisor, &f, cpu);
  EXPECT_STREQ(hypervisor, "Microsoft Hv");
}

// --- PadLock -----------------------------------------------------------------------------------------------

fake_cpu via_processor(std::uint32_t signature, std::uint32_t centaur_edx) {
  fake_cpu cpu("CentaurHauls", signature);
  for (int b : {0, 23, 25, 26}) cpu.set(leaf_reg::edx1, b);
  cpu.leaf(0xC0000000u, 0, {0xC0000001u, 0, 0, 0}).leaf(0xC0000001u, 0, {0, 0, 0, centaur_edx});
  return cpu;
}

constexpr std::uint32_t kAllEngines = 0xC | 0xC0 | 0x300 | 0xC00 | (3u << 25);

TEST(PadlockDetection, EnginesPresentAndEnabledAreReported) {
  fake_cpu nano = via_processor(0x6F2, kAllEngines);
  CpuFeatures f = DetectPadlock(0x6F2, nano);
  EXPECT_EQ(f.features, kPadlockHash | kPadlockAes | kPadlockRng);
  EXPECT_EQ(f.tuning, kPadlockHashNano | kPadlockAes2 | kPadlockAesQuirk | kPadlockSha512);
  EXPECT_TRUE(nano.ran.count(cpu_check::padlock_hash_blocks));
  EXPECT_TRUE(nano.ran.count(cpu_check::padlock_sha512));

  // Present but not enabled (only the low bit of each pair), and an older signature.
  fake_cpu older = via_processor(0x6A9, 0x4 | 0x40 | 0x400);
  f = DetectPadlock(0x6A9, older);
  EXPECT_EQ(f.features, 0u);
  EXPECT_EQ(f.tuning, 0u);

  fake_cpu c7 = via_processor(0x6A9, 0xC | 0xC0 | 0xC00 | (3u << 25));
  f = DetectPadlock(0x6A9, c7);
  EXPECT_EQ(f.features, kPadlockHash | kPadlockAes | kPadlockRng);
  EXPECT_EQ(f.tuning, 0u) << "SHA-512 needs the Nano hash engine";
  EXPECT_TRUE(c7.ran.count(cpu_check::padlock_hash_message));
}

TEST(PadlockDetection, SelfTestsWithdrawTheirEngine) {
  struct row {
    cpu_check check;
    probe_outcome outcome;
    std::uint32_t features, tuning;
  } rows[] = {
      {cpu_check::padlock_hash_blocks, probe_outcome::fail, 0, 0},
      {cpu_check::padlock_hash_blocks, probe_outcome::fault, 0, 0},
      {cpu_check::padlock_sha512, probe_outcome::fail, kPadlockHash | kPadlockAes | kPadlockRng,
       kPadlockHashNano | kPadlockAes2 | kPadlockAesQuirk},
      {cpu_check::padlock_sha512, probe_outcome::fault, kPadlockHash | kPadlockAes | kPadlockRng,
       kPadlockHashNano | kPadlockAes2 | kPadlockAesQuirk},
      {cpu_check::padlock_aes, probe_outcome::fail, kPadlockHash | kPadlockRng,
       kPadlockHashNano | kPadlockAesQuirk | kPadlockSha512},
      {cpu_check::padlock_aes, probe_outcome::fault, 0, 0},
      {cpu_check::padlock_rng, probe_outcome::fault, 0, 0},
  };
  for (const auto& r : rows) {
    fake_cpu cpu = via_processor(0x6F2, kAllEngines);
    cpu.outcome(r.check, r.outcome);
    const CpuFeatures f = DetectPadlock(0x6F2, cpu);
    EXPECT_EQ(f.features, r.features) << static_cast<int>(r.check) << "/" << static_cast<int>(r.outcome);
    EXPECT_EQ(f.tuning, r.tuning) << static_cast<int>(r.check) << "/" << static_cast<int>(r.outcome);
  }
}

TEST(PadlockDetection, MergedOnlyWithSse) {
  fake_cpu cpu = via_processor(fake_cpu::signature(6, 0xF, 2), kAllEngines);
  EXPECT_TRUE(detect(cpu).features & kPadlockAes);
  cpu.set(leaf_reg::edx1, 25, false);
  cpu.ran.clear();
  EXPECT_FALSE(detect(cpu).features & kPadlockAes);
  EXPECT_FALSE(cpu.ran.count(cpu_check::padlock_aes));
  // Without the Centaur leaves nothing is probed.
  fake_cpu plain = full_processor();
  EXPECT_EQ(DetectPadlock(0x6F2, plain).features, 0u);
  EXPECT_TRUE(plain.ran.empty());
}

}  // namespace
}  // namespace plx::root
