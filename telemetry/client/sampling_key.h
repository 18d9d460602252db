// The sampling key: one process-wide random unsigned 64-bit value. A fraction (divider, remainder) selects
// this machine when the key modulo the divider equals the remainder.
//
// Threading: any thread; the key is drawn from rand_s when the module loads and replaced only at set-up.
#pragma once

#include <cstdint>

namespace plx::tolbin_client {

// A new key from two draws of the machine's random numbers.
std::uint64_t DrawSamplingKey();
std::uint64_t GetSamplingKey();
void SetSamplingKey(std::uint64_t key);

}  // namespace plx::tolbin_client
