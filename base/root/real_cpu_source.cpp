// The processor this process runs on. Every check runs under a fault guard, so that an instruction the
// processor lacks counts as a fault of that check only.
#include "base/cpu/self_tests/cpu_self_tests.h"
#include "base/root/cpu_features.h"
#include "base/root/padlock_self_tests.h"
#include "platform/processes/structured_exceptions.h"

namespace plx::root {
namespace {

bool run_check(cpu_check check) {
  using namespace detail;
  switch (check) {
    case cpu_check::os_avx_state: return cpu_os_avx_state();
    case cpu_check::os_avx512_state: return cpu_os_avx512_state();
    case cpu_check::mmx: return cpu_test_mmx();
    case cpu_check::sse2: return cpu_test_sse2();
    case cpu_check::ssse3: return cpu_test_ssse3();
    case cpu_check::sse41: return cpu_test_sse41();
    case cpu_check::sse42: return cpu_test_sse42();
    case cpu_check::popcnt: return cpu_test_popcnt();
    case cpu_check::pclmul: return cpu_test_pclmul();
    case cpu_check::aes: return cpu_test_aesni();
    case cpu_check::avx: return cpu_test_avx();
    case cpu_check::bmi1: return cpu_test_bmi1();
    case cpu_check::bmi2: return cpu_test_bmi2();
    case cpu_check::adx: return cpu_test_adx();
    case cpu_check::rdrand: return (void)cpu_probe_rdrand(), true;
    case cpu_check::rdseed: return (void)cpu_probe_rdseed(), true;
    case cpu_check::avx2: return cpu_test_avx2();
    case cpu_check::sha: return cpu_test_sha();
    case cpu_check::sha512: return cpu_test_sha512();
    case cpu_check::avx512f: return cpu_test_avx512f();
    case cpu_check::avx512bw: return cpu_test_avx512bw();
    case cpu_check::avx512dq: return cpu_test_avx512dq();
    case cpu_check::avx512vl: return cpu_test_avx512vl();
    case cpu_check::avx512cd: return cpu_test_avx512cd();
    case cpu_check::avx512vbmi: return cpu_test_avx512vbmi();
    case cpu_check::padlock_hash_blocks: return padlock_hash_test(true);
    case cpu_check::padlock_hash_message: return padlock_hash_test(false);
    case cpu_check::padlock_sha512: return padlock_sha512_test();
    case cpu_check::padlock_aes: return padlock_aes_test();
    case cpu_check::padlock_rng: return padlock_rng_probe(), true;
  }
  return false;
}

struct guarded_check {
  cpu_check check;
  bool passed;
};

class processor_source final : public cpu_probe_source {
 public:
  bool cpuid_available() const override { return detail::cpuid_available(); }
  detail::cpuid_regs cpuid(std::uint32_t leaf, std::uint32_t subleaf) const override {
    return detail::cpuid(leaf, subleaf);
  }
  probe_outcome run(cpu_check check) const override {
    guarded_check g{check, false};
    const DWORD fault = platform::guard_faults(
        [](void* context) {
          auto* c = static_cast<guarded_check*>(context);
          c->passed = run_check(c->check);
        },
        &g);
    if (fault != 0) return probe_outcome::fault;
    return g.passed ? probe_outcome::pass : probe_outcome::fail;
  }
  void clear_mmx() const override { detail::cpu_clear_mmx(); }
};

}  // namespace

const cpu_probe_source& real_cpu_source() {
  static const processor_source source;
  return source;
}

}  // namespace plx::root
