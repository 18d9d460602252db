// How the random generator gathers its seed and steps it, with the machine's state behind a table of
// sources so that a source that cannot be read (and the order and byte layout of the rest) can be shown.
//
// Pure functions over their arguments; the system sources may be read from any thread.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plx::crypto::detail {

// The facts fed into the seed. The optional ones answer false when they cannot be read and are then left
// out of the hash.
struct seed_sources {
  std::uint64_t (*system_time)();  // a FILETIME as one 64-bit value
  DWORD (*process_id)();
  DWORD (*thread_id)();
  bool (*memory)(std::uint64_t* available_physical, std::uint64_t* available_page_file);
  bool (*free_disk_space)(std::uint64_t* available_to_caller);
  bool (*system_times)(FILETIME* idle, FILETIME* kernel, FILETIME* user);
  bool (*performance_counter)(std::uint64_t* count);
  std::uint64_t (*timestamp_counter)();
  bool (*provider_random)(std::uint8_t* out8);
};

// The machine's sources: the Windows calls and the processor's time-stamp counter.
const seed_sources& system_seed_sources();

// SHA-256 over the sources in their order, each little-endian, the system times each as high half then
// low half.
void gather_seed(const seed_sources& sources, std::uint8_t seed[32]);

// Replaces the seed with SHA-256(seed, timestamp little-endian) and returns its first 8 bytes as a
// little-endian number.
std::uint64_t step_seed(std::uint8_t seed[32], std::uint64_t timestamp);

// A version-4 GUID from two draws: Data1 from the low 32 bits of the first, Data2 and Data3 from its high
// 32 bits (low half first), Data4 from the second's bytes in little-endian order.
GUID guid_from_draws(std::uint64_t first, std::uint64_t second);

}  // namespace plx::crypto::detail
