// Register-state checks over XCR0 and the random-number probes.
#include <immintrin.h>

#include "base/cpu/self_tests/cpu_self_tests.h"

namespace plx::root::detail {
namespace {
__attribute__((target("xsave"))) std::uint64_t read_xcr0() { return _xgetbv(0); }
}  // namespace

bool xcr0_has_avx_state(std::uint64_t xcr0) { return (xcr0 & 0x6) == 0x6; }
bool xcr0_has_avx512_state(std::uint64_t xcr0) { return (xcr0 & 0xE6) == 0xE6; }
bool xcr0_has_apx_state(std::uint64_t xcr0) { return (xcr0 & (1u << 19)) != 0; }

bool cpu_os_avx_state() { return xcr0_has_avx_state(read_xcr0()); }
bool cpu_os_avx512_state() { return xcr0_has_avx512_state(read_xcr0()); }
bool cpu_os_apx_state() { return xcr0_has_apx_state(read_xcr0()); }

__attribute__((target("rdrnd"))) std::uint32_t cpu_probe_rdrand() {
  unsigned int value = 0;
  _rdrand32_step(&value);
  return value;
}

__attribute__((target("rdseed"))) std::uint32_t cpu_probe_rdseed() {
  unsigned int value = 0;
  _rdseed32_step(&value);
  return value;
}

}  // namespace plx::root::detail
