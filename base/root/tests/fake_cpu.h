// A described processor for the detection tests: CPUID leaves, XCR0 and the outcome of each check.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "base/cpu/self_tests/cpu_self_tests.h"
#include "base/root/cpu_features.h"

namespace plx::root::testing {

// Where each feature bit is announced.
enum class leaf_reg { ecx1, edx1, ebx7, ecx7, edx7, eax7_1 };

class fake_cpu final : public cpu_probe_source {
 public:
  // A processor of `vendor` (12 characters) with the given leaf-1 signature and the OS-save flag set.
  fake_cpu(const char* vendor, std::uint32_t signature) {
    std::uint32_t b, d, c;
    std::memcpy(&b, vendor, 4);
    std::memcpy(&d, vendor + 4, 4);
    std::memcpy(&c, vendor + 8, 4);
    leaves_[{0, 0}] = {7, b, c, d};
    leaves_[{1, 0}] = {signature, 0, 1u << 27, 0};
    leaves_[{0x80000000u, 0}] = {0x80000001u, 0, 0, 0};
  }
  static std::uint32_t signature(std::uint32_t family, std::uint32_t model, std::uint32_t stepping = 1) {
    const std::uint32_t base_family = family < 0xF ? family : 0xF, ext_family = family < 0xF ? 0 : family - 0xF;
    return stepping | ((model & 0xF) << 4) | (base_family << 8) | ((model >> 4) << 16) | (ext_family << 20);
  }

  fake_cpu& set(leaf_reg where, int bit, bool on = true) {
    std::uint32_t& word = reg(where);
    word = on ? word | (1u << bit) : word & ~(1u << bit);
    return *this;
  }
  fake_cpu& leaf(std::uint32_t leaf, std::uint32_t subleaf, detail::cpuid_regs regs) {
    leaves_[{leaf, subleaf}] = regs;
    return *this;
  }
  detail::cpuid_regs& leaf_ref(std::uint32_t leaf, std::uint32_t subleaf) { return leaves_[{leaf, subleaf}]; }
  fake_cpu& outcome(cpu_check check, probe_outcome result) {
    outcomes_[check] = result;
    return *this;
  }

  std::uint64_t xcr0 = 0xE7;
  bool cpuid_present = true;
  mutable std::set<cpu_check> ran;
  mutable bool mmx_cleared = false;

  bool cpuid_available() const override { return cpuid_present; }
  detail::cpuid_regs cpuid(std::uint32_t leaf, std::uint32_t subleaf) const override {
    auto it = leaves_.find({leaf, subleaf});
    return it == leaves_.end() ? detail::cpuid_regs{} : it->second;
  }
  probe_outcome run(cpu_check check) const override {
    ran.insert(check);
    if (auto it = outcomes_.find(check); it != outcomes_.end()) return it->second;
    if (check == cpu_check::os_avx_state)
      return detail::xcr0_has_avx_state(xcr0) ? probe_outcome::pass : probe_outcome::fail;
    if (check == cpu_check::os_avx512_state)
      return detail::xcr0_has_avx512_state(xcr0) ? probe_outcome::pass : probe_outcome::fail;
    return probe_outcome::pass;
  }
  void clear_mmx() const override { mmx_cleared = true; }

 private:
  std::uint32_t& reg(leaf_reg where) {
    switch (where) {
      case leaf_reg::ecx1: return leaves_[{1, 0}].ecx;
      case leaf_reg::edx1: return leaves_[{1, 0}].edx;
      case leaf_reg::ebx7: return leaves_[{7, 0}].ebx;
      case leaf_reg::ecx7: return leaves_[{7, 0}].ecx;
      case leaf_reg::edx7: return leaves_[{7, 0}].edx;
      case leaf_reg::eax7_1: return leaves_[{7, 1}].eax;
    }
    return leaves_[{1, 0}].ecx;
  }
  std::map<std::pair<std::uint32_t, std::uint32_t>, detail::cpuid_regs> leaves_;
  std::map<cpu_check, probe_outcome> outcomes_;
};

}  // namespace plx::root::testing
