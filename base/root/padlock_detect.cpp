// PadLock engines of VIA and Zhaoxin processors: announced in the Centaur leaves, each confirmed by a
// self-test of the engine.
#include "base/root/cpu_features.h"

namespace plx::root {
namespace {
using namespace cpu;
constexpr bool both(std::uint32_t word, int low) { return ((word >> low) & 3) == 3; }
}  // namespace

CpuFeatures DetectPadlock(DWORD signature, const cpu_probe_source& source) {
  CpuFeatures w;
  if (source.cpuid(0xC0000000u, 0).eax < 0xC0000001u) return w;
  const std::uint32_t edx = source.cpuid(0xC0000001u, 0).edx;
  if (both(edx, 10)) {
    w.features |= kPadlockHash;
    if ((signature | 0xF) == 0x6FF) w.tuning |= kPadlockHashNano;
  }
  if (both(edx, 6)) {
    w.features |= kPadlockAes;
    if (both(edx, 8)) w.tuning |= kPadlockAes2;
    if ((signature & 0xFFF) == 0x6F2) w.tuning |= kPadlockAesQuirk;
  }
  if (both(edx, 2)) w.features |= kPadlockRng;
  if (both(edx, 25) && (w.tuning & kPadlockHashNano)) w.tuning |= kPadlockSha512;

  if ((w.features & kPadlockHash) || (w.tuning & kPadlockHashNano)) {
    const auto mode = (w.tuning & kPadlockHashNano) ? cpu_check::padlock_hash_blocks : cpu_check::padlock_hash_message;
    if (source.run(mode) != probe_outcome::pass) return {};
    if ((w.tuning & kPadlockSha512) && source.run(cpu_check::padlock_sha512) != probe_outcome::pass)
      w.tuning &= ~kPadlockSha512;
  }
  if (w.features & kPadlockAes) {
    switch (source.run(cpu_check::padlock_aes)) {
      case probe_outcome::pass: break;
      case probe_outcome::fail:
        w.features &= ~kPadlockAes;
        w.tuning &= ~kPadlockAes2;
        break;
      case probe_outcome::fault: return {};
    }
  }
  if ((w.features & kPadlockRng) && source.run(cpu_check::padlock_rng) == probe_outcome::fault) return {};
  return w;
}

}  // namespace plx::root
