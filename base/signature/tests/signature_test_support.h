// Small helpers of the signature tests: random byte strings and the root library's allocation hooks, which
// the windowed exponentiation needs, installed for the life of a guard and restored after it.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "base/root/root_state.h"

namespace plx::signature_testing {

using bytes = std::vector<std::uint8_t>;

inline bytes random_bytes(std::mt19937& rng, std::size_t n) {
  bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

class scoped_allocation_hooks {
 public:
  scoped_allocation_hooks() : saved_(root::AllocationHooks) { root::install_allocation_hooks(); }
  ~scoped_allocation_hooks() { root::AllocationHooks = saved_; }
  scoped_allocation_hooks(const scoped_allocation_hooks&) = delete;
  scoped_allocation_hooks& operator=(const scoped_allocation_hooks&) = delete;

 private:
  root::allocation_hooks_record saved_;
};

}  // namespace plx::signature_testing
