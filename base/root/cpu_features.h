// Processor features of the root library: the 64-bit feature set (a feature word and a tuning word) that
// the digests and the big-number arithmetic pick their code paths from, built from CPUID, the operating
// system's register-state support and a self-test of each extension, plus the PadLock engines.
//
// Detection runs over a `cpu_probe_source` (the real processor by default) so that other processors can be
// described. Detection functions are reentrant; they only write their out arguments.
#pragma once

#include <cstdint>

#include "base/cpu/cpuid.h"
#include "platform/base/types.h"

namespace plx::root {

struct CpuFeatures {
  std::uint32_t features = 0;  // feature word
  std::uint32_t tuning = 0;    // tuning word
};

namespace cpu {
// Feature word.
constexpr std::uint32_t kFpu = 0x1, kMmx = 0x2, kSse = 0x4, kSse2 = 0x8, kSse3 = 0x10, kSsse3 = 0x20,
                        kSse41 = 0x40, kSse42 = 0x80, kAes = 0x100, kPclmul = 0x200, kAvx = 0x400,
                        kXop = 0x800, kAvx2 = 0x1000, kBmi1 = 0x2000, kBmi2 = 0x4000, kPopcnt = 0x8000,
                        kAdx = 0x10000, kRdrand = 0x20000, kSha = 0x40000, kSha512 = 0x80000,
                        kAvx512f = 0x100000, kAvx512bw = 0x200000, kAvx512dq = 0x400000, kAvx512vl = 0x800000,
                        kAvx512vbmi = 0x1000000, kAvx512cd = 0x2000000, kAvx512vbmi2 = 0x4000000,
                        kAvx512ifma = 0x8000000, kPadlockHash = 0x10000000, kPadlockRng = 0x20000000,
                        kPadlockAes = 0x80000000;
constexpr std::uint32_t kAvx512Group = 0x0FF00000;
// Tuning word.
constexpr std::uint32_t kOldProcessor = 0x1, kLowPower = 0x2, kIntel = 0x4, kRdseed = 0x8, kAvx512fp16 = 0x20,
                        kErms = 0x100, kSandyBridge = 0x200, kFastPclmul = 0x400, kFastSse42 = 0x800,
                        kFastSsse3 = 0x1000, kAvx10Version = 0x70000, kAvx10Only256 = 0x100000,
                        kAvx10With512 = 0x200000, kPadlockHashNano = 0x10000000, kPadlockAes2 = 0x20000000,
                        kPadlockAesQuirk = 0x40000000, kPadlockSha512 = 0x80000000;
constexpr std::uint32_t kAvx10All = kAvx10Version | kAvx10Only256 | kAvx10With512;
}  // namespace cpu

enum class probe_outcome { pass, fail, fault };

// What detection may run on the processor, in addition to CPUID.
enum class cpu_check {
  os_avx_state, os_avx512_state,
  mmx, sse2, ssse3, sse41, sse42, popcnt, pclmul, aes, avx, bmi1, bmi2, adx, rdrand, rdseed, avx2, sha, sha512,
  avx512f, avx512bw, avx512dq, avx512vl, avx512cd, avx512vbmi,
  padlock_hash_blocks,   // SHA-1 and SHA-256 self-test in the engine's multi-block mode
  padlock_hash_message,  // the same in its whole-message mode
  padlock_sha512, padlock_aes, padlock_rng,
};

class cpu_probe_source {
 public:
  virtual ~cpu_probe_source() = default;
  virtual bool cpuid_available() const = 0;
  virtual detail::cpuid_regs cpuid(std::uint32_t leaf, std::uint32_t subleaf) const = 0;
  // Runs a check; a processor fault counts as `fault`, never escapes.
  virtual probe_outcome run(cpu_check check) const = 0;
  virtual void clear_mmx() const = 0;
};

// The processor this process runs on; checks run under a fault guard.
const cpu_probe_source& real_cpu_source();

// Reads CPUID and verifies every announced feature. `vendor` and `hypervisor` take 13 characters, `brand`
// 49 (each may be null). Returns 0.
DWORD DetectCpuFeatures(DWORD* signature, char* vendor, char* brand, char* hypervisor, CpuFeatures* features,
                        const cpu_probe_source& source = real_cpu_source());

// The PadLock words for a processor with leaf-1 signature `signature`.
CpuFeatures DetectPadlock(DWORD signature, const cpu_probe_source& source = real_cpu_source());

}  // namespace plx::root
