// The encoders behind the diff writer, one per record method: a copy/insert program found by matching
// 16-byte blocks of the old region, BSDIFF40 patches made by Debian's `bsdiff` program, the insert and
// delete lists of two sorted record files, and the replaced list and pool diff of two name pools. The list
// encoders answer false when their regions are not of their kind (not sorted, not a canonical pool), so
// that the writer can choose another method.
//
// Test tooling; any thread (bsdiff runs on temporary host files of its own).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace plx::repo {

using byte_span = std::span<const std::uint8_t>;

std::vector<std::uint8_t> encode_copy_program(byte_span old_region, byte_span new_region);

// Throws std::runtime_error when bsdiff cannot be run.
std::vector<std::uint8_t> run_bsdiff(byte_span old_region, byte_span new_region);

// The two sub-records of a merge record (slot 0 inserts, slot 1 deleted indices).
bool encode_sorted_record_merge(byte_span old_region, byte_span new_region, std::vector<std::uint8_t>* data);

// The sub-records of a pool record (slot 0 the pool diff, slot 1 with code 3 the replaced indices).
bool encode_name_pool_merge(byte_span old_region, byte_span new_region, std::vector<std::uint8_t>* data);

}  // namespace plx::repo
