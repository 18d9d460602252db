// Writing diff files: the header (magic, version, reserved word, new size, signature length for version
// 3, signature, records' length) and records whose data is packed with zlib here, plus the sub-record
// lists of merge and pool records. What each record says is its caller's choice: tests write damaged
// diffs with it as well as the repository builder its sound ones.
//
// Test tooling; pure functions over byte vectors, any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "packages/diff/diff_format.h"

namespace plx::repo {

// The record's fields as the engine reads them (its pool-signature fields written only when flags & 0x770);
// the lengths of the data and the data pointer are the writer's.
struct diff_record : mervik::DiffRecord {
  // The inflated data; an unchanged copy (packed length 0) copies `unpacked_length` bytes instead.
  std::vector<std::uint8_t> inflated;
  bool unchanged = false;
};

struct diff_file {
  std::uint8_t version = 3;
  std::uint32_t new_size = 0;
  std::vector<std::uint8_t> signature;
  std::vector<diff_record> records;
};

// The bytes of the diff file.
std::vector<std::uint8_t> write_diff_file(const diff_file& diff);
// The bytes of one record (as write_diff_file puts them in the records' block).
std::vector<std::uint8_t> write_diff_record(const diff_record& record);

// Appends a sub-record: type (slot << 16 | code), length, bytes.
void append_sub_record(std::vector<std::uint8_t>& out, std::uint32_t slot, std::uint32_t code,
                       const std::vector<std::uint8_t>& bytes);

}  // namespace plx::repo
