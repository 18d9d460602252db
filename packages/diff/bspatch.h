// ApplyBspatch: applies a BSDIFF40 patch (the layout of the bsdiff 4 tools: "BSDIFF40", the control and diff
// block lengths and the new size as little-endian u64, then three bzip2 blocks) to an old byte sequence and
// writes the new one. It streams: besides the three bzip2 decoders it holds one work buffer of at most
// 128 KiB, whatever the sizes, and reads the old bytes only in the chunks a diff step needs.
//
// Each of old, patch and new is a byte range of a memory block or of a file (a path), from `offset` up to
// `limit` (an absolute position; the end of the block or file when it is smaller). Codes: 0; 2 a path that
// does not exist; 8 no memory; 13 a malformed patch (magic, a block outside the patch, a stream that cannot
// be read, a control triple that passes the new size, a control stream that ends early, an old position
// beyond 63 bits); 29 a short write; 87 a new size beyond the target's limit; the file object's codes for
// opens, reads and writes.
//
// Threading: stateless; the blocks and files are the caller's for the duration of the call.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "platform/base/types.h"

namespace plx::mervik {

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

struct BspatchRange {
  // The memory form (Memory), else the file at `path`.
  bool in_memory = false;
  void* memory = nullptr;
  std::uint64_t memory_size = 0;
  std::wstring path;
  std::uint64_t offset = 0;
  std::uint64_t limit = kNoLimit;

  static BspatchRange Memory(const void* data, std::uint64_t size) {
    BspatchRange range;
    range.in_memory = true;
    range.memory = const_cast<void*>(data);
    range.memory_size = size;
    return range;
  }
  static BspatchRange File(std::wstring path) {
    BspatchRange range;
    range.path = std::move(path);
    return range;
  }
};

// `target` is written over [offset, offset + N) only; a file target is created when missing and extended
// when shorter. A memory target must be writable.
DWORD ApplyBspatch(const BspatchRange& old_source, const BspatchRange& patch, const BspatchRange& target);

}  // namespace plx::mervik
