// Verification of the announced features: each is kept only when its prerequisites survived, the system
// saves its registers and its self-test gives the defined result. The order matters: later steps read what
// earlier ones withdrew.
#include "base/root/cpu_detection_steps.h"

#include <utility>

namespace plx::root::detail {
namespace {

using namespace cpu;

// What a failed or faulting test does.
enum class action { clear_all, withdraw, withdraw_avx, withdraw_avx512_group, none };

struct verifier {
  CpuFeatures& w;
  const cpu_probe_source& source;

  bool has(std::uint32_t f) const { return (w.features & f) == f; }
  void clear_all() { w = {}; }
  void withdraw(std::uint32_t f, std::uint32_t t = 0) {
    w.features &= ~f;
    w.tuning &= ~t;
  }
  void apply(action a, std::uint32_t feature, std::uint32_t tuning_too) {
    switch (a) {
      case action::clear_all: clear_all(); break;
      case action::withdraw: withdraw(feature, tuning_too); break;
      case action::withdraw_avx: withdraw(kAvx | kXop); break;
      case action::withdraw_avx512_group: withdraw(kAvx512Group, kAvx512fp16); break;
      case action::none: break;
    }
  }

  // One step for a feature bit: withdraw it (and `tuning_too`) when a prerequisite is gone, else run its
  // test when it has one.
  void step(std::uint32_t feature, std::uint32_t needed, cpu_check check, action on_fail, action on_fault,
            std::uint32_t tuning_too = 0) {
    if (!has(feature)) return;
    if (!has(needed)) {
      withdraw(feature, tuning_too);
      return;
    }
    switch (source.run(check)) {
      case probe_outcome::pass: break;
      case probe_outcome::fail: apply(on_fail, feature, tuning_too); break;
      case probe_outcome::fault: apply(on_fault, feature, tuning_too); break;
    }
  }
  void prerequisite(std::uint32_t feature, std::uint32_t needed) {
    if (has(feature) && !has(needed)) withdraw(feature);
  }
};

}  // namespace

void verify_features(CpuFeatures& words, const announced_state& announced, const cpu_probe_source& source) {
  verifier v{words, source};
  const auto C = action::clear_all, W = action::withdraw;

  v.step(kMmx, 0, cpu_check::mmx, C, C);
  if (words.features == 0 && words.tuning == 0) source.clear_mmx();
  v.step(kSse2, kSse, cpu_check::sse2, C, C);
  v.prerequisite(kSse3, kSse2);
  v.step(kSsse3, kSse3, cpu_check::ssse3, C, C);
  v.step(kSse41, kSsse3, cpu_check::sse41, C, C);
  if (v.has(kSse42) && !v.has(kSse41)) v.withdraw(kSse42, kFastSse42);
  v.step(kSse42, kSse41, cpu_check::sse42, C, C);
  v.step(kPopcnt, kSse3, cpu_check::popcnt, W, C);
  v.step(kPclmul, kSse42, cpu_check::pclmul, W, C, kFastPclmul);
  v.step(kAes, kSse42, cpu_check::aes, W, C);

  if (v.has(kAvx)) {
    if (!v.has(kSse42)) {
      v.withdraw(kAvx | kXop);
    } else if (!announced.os_saves_xstate) {
      v.withdraw(kAvx | kXop | kAvx512f);
    } else if (source.run(cpu_check::os_avx_state) != probe_outcome::pass) {
      v.withdraw(kAvx | kXop);
    } else {
      v.step(kAvx, kSse42, cpu_check::avx, C, action::withdraw_avx);
    }
  }
  v.prerequisite(kXop, kAvx);
  v.step(kBmi1, kAvx, cpu_check::bmi1, C, C);
  v.step(kBmi2, kAvx | kBmi1, cpu_check::bmi2, C, C);
  v.step(kAdx, kBmi2, cpu_check::adx, C, C);
  v.step(kRdrand, 0, cpu_check::rdrand, action::none, W);
  if (words.tuning & kRdseed) {
    if (!v.has(kRdrand) || source.run(cpu_check::rdseed) == probe_outcome::fault) v.withdraw(0, kRdseed);
  }
  v.step(kAvx2, kAvx | kBmi1 | kBmi2, cpu_check::avx2, C, C);
  v.step(kSha, kSse41, cpu_check::sha, C, C);
  v.step(kSha512, kAvx2, cpu_check::sha512, W, C);

  // The control-register test of the AVX-512 state, asked at most once.
  int avx512_state = -1;
  auto os_saves_avx512 = [&] {
    if (avx512_state < 0) avx512_state = source.run(cpu_check::os_avx512_state) == probe_outcome::pass;
    return avx512_state == 1;
  };
  if (v.has(kAvx512f)) {
    if (!v.has(kAvx2) || !os_saves_avx512()) {
      v.withdraw(kAvx512f);
    } else {
      v.step(kAvx512f, kAvx2, cpu_check::avx512f, action::withdraw_avx512_group, C);
    }
  }
  const std::pair<std::uint32_t, cpu_check> subsets[] = {{kAvx512bw, cpu_check::avx512bw},
                                                         {kAvx512dq, cpu_check::avx512dq},
                                                         {kAvx512vl, cpu_check::avx512vl},
                                                         {kAvx512cd, cpu_check::avx512cd},
                                                         {kAvx512vbmi, cpu_check::avx512vbmi}};
  for (const auto& [bit, check] : subsets) v.step(bit, kAvx512f, check, action::withdraw_avx512_group, C);
  // Without the foundation no subset can run, also those without a test of their own.
  if (!v.has(kAvx512f)) v.withdraw(kAvx512Group, kAvx512fp16);

  if (words.tuning & kAvx10All) {
    const bool state_ok = v.has(kAvx512f) || os_saves_avx512();
    if (!v.has(kAvx2) || !state_ok) v.withdraw(0, kAvx10All);
  }
}

}  // namespace plx::root::detail
