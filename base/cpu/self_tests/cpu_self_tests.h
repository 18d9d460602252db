// Processor self-tests: each runs a short sequence of one instruction-set extension on fixed operands and
// reports whether the processor produced the result the instruction set defines. Beside them the checks of
// which register states the operating system saves (XGETBV), the RDRAND/RDSEED probes and the MMX reset.
//
// A test of an extension the processor lacks raises the invalid-instruction fault; callers run each one
// under a fault guard. Every function is reentrant and keeps no state.
#pragma once

#include <cstdint>

namespace plx::root::detail {

// XCR0 has XMM and YMM state (bits 1, 2).
bool cpu_os_avx_state();
// XCR0 has XMM, YMM, opmask and both ZMM halves (bits 1, 2, 5, 6, 7).
bool cpu_os_avx512_state();
// XCR0 has the extended general-purpose register state (bit 19).
bool cpu_os_apx_state();
// The same checks over a given XCR0 value, for callers that read it themselves.
bool xcr0_has_avx_state(std::uint64_t xcr0);
bool xcr0_has_avx512_state(std::uint64_t xcr0);
bool xcr0_has_apx_state(std::uint64_t xcr0);

bool cpu_test_mmx();
void cpu_clear_mmx();
bool cpu_test_sse2();
bool cpu_test_ssse3();
bool cpu_test_sse41();
bool cpu_test_sse42();
bool cpu_test_popcnt();
bool cpu_test_aesni();
bool cpu_test_pclmul();
bool cpu_test_avx();
bool cpu_test_bmi1();
bool cpu_test_bmi2();
bool cpu_test_adx();
bool cpu_test_avx2();
bool cpu_test_sha();
bool cpu_test_sha512();
bool cpu_test_avx512f();
bool cpu_test_avx512bw();
bool cpu_test_avx512dq();
bool cpu_test_avx512vl();
bool cpu_test_avx512cd();
bool cpu_test_avx512vbmi();

// One RDRAND / RDSEED; the drawn word (only the absence of a fault matters).
std::uint32_t cpu_probe_rdrand();
std::uint32_t cpu_probe_rdseed();

}  // namespace plx::root::detail
