// An optional cache of fixed-size blocks of a file, used by the private-buffer window: fills that are whole
// blocks are served from it, blocks read are kept, and when the cache outgrows its limit it either grows the
// limit (while the machine has memory to spare) or frees the least recently used quarter. Slots are held in
// a vector indexed by block number, or in an ordered map from block offset.
//
// Thread safety: owned by one file object, used by its thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/base/types.h"

namespace plx::root {

class CBlockCache {
 public:
  struct slot {
    std::unique_ptr<BYTE[]> data;
    ULONGLONG last_use = 0;
    DWORD references = 0;
  };
  // Reads [offset, offset + length) of the file; returns the bytes read (a short read leaves the rest).
  using block_reader = DWORD (*)(void* context, BYTE* buffer, ULONGLONG offset, DWORD length, DWORD* done);

  CBlockCache(DWORD block_size, ULONGLONG limit_bytes, bool indexed_by_number);

  DWORD BlockSize() const { return block_size_; }
  std::size_t CachedBlocks() const { return cached_; }
  ULONGLONG Limit() const { return limit_; }
  ULONGLONG Tick() const { return tick_; }
  void StopFilling(bool stop) { stop_filling_ = stop; }
  // Whether a fill of [offset, offset + length) can go through the cache.
  bool Serves(ULONGLONG offset, ULONGLONG length) const;
  // Fills `buffer` block by block: cached blocks are copied, runs of missing ones read in one request (the
  // unread tail zero-filled) and kept. 0 or the reader's error.
  DWORD Fill(BYTE* buffer, ULONGLONG offset, DWORD length, block_reader reader, void* context);
  // Copies written bytes into the cached blocks they touch.
  void Update(const BYTE* data, ULONGLONG offset, DWORD length);
  const slot* Find(ULONGLONG block) const;

 private:
  slot* find(ULONGLONG block);
  void insert(ULONGLONG block, const BYTE* data);
  void make_room();

  DWORD block_size_;
  bool indexed_by_number_;
  std::vector<slot> slots_;
  std::map<ULONGLONG, slot> map_;
  std::size_t cached_ = 0;
  ULONGLONG limit_;
  ULONGLONG tick_ = 0;
  bool stop_filling_ = false;
};

}  // namespace plx::root
