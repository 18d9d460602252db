#include "base/cpu/cpuid.h"

#include <cpuid.h>

namespace plx::root::detail {

cpuid_regs cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  cpuid_regs r{};
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

bool cpuid_available() {
  std::uint64_t before, after;
  asm volatile(
      "subq $128, %%rsp\n\t"  // keep clear of the red zone
      "pushfq\n\t"
      "pushfq\n\t"
      "popq %0\n\t"
      "movq %0, %1\n\t"
      "xorq $0x200000, %1\n\t"
      "pushq %1\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %1\n\t"
      "popfq\n\t"
      "addq $128, %%rsp"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
  return ((before ^ after) & 0x200000) != 0;
}

}  // namespace plx::root::detail
