// Processor identification: CPUID leaves and the identification-flag check that tells whether CPUID exists.
//
// Reentrant; no state.
#pragma once

#include <cstdint>

namespace plx::root::detail {

struct cpuid_regs {
  std::uint32_t eax, ebx, ecx, edx;
};

cpuid_regs cpuid(std::uint32_t leaf, std::uint32_t subleaf = 0);
// True when bit 21 of the flags register can be toggled, that is, when CPUID is available.
bool cpuid_available();

}  // namespace plx::root::detail
