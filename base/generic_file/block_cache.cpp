#include "base/generic_file/block_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/windows.h"

namespace plx::root {
namespace {

constexpr ULONGLONG k_spare_physical = 96ull << 20;
constexpr ULONGLONG k_spare_virtual = 64ull << 20;
constexpr ULONGLONG k_limit_step = 16ull << 20;

bool memory_to_spare() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return false;
  return status.ullAvailPhys > k_spare_physical && status.ullAvailVirtual > k_spare_virtual;
}

}  // namespace

CBlockCache::CBlockCache(DWORD block_size, ULONGLONG limit_bytes, bool indexed_by_number)
    : block_size_(block_size ? block_size : 1), indexed_by_number_(indexed_by_number), limit_(limit_bytes) {}

bool CBlockCache::Serves(ULONGLONG offset, ULONGLONG length) const {
  return length > 0 && offset % block_size_ == 0 && length % block_size_ == 0;
}

CBlockCache::slot* CBlockCache::find(ULONGLONG block) {
  if (indexed_by_number_) {
    return block < slots_.size() && slots_[block].data ? &slots_[block] : nullptr;
  }
  auto it = map_.find(block * block_size_);
  return it != map_.end() && it->second.data ? &it->second : nullptr;
}

const CBlockCache::slot* CBlockCache::Find(ULONGLONG block) const {
  return const_cast<CBlockCache*>(this)->find(block);
}

void CBlockCache::make_room() {
  if (ULONGLONG(block_size_) * cached_ <= limit_) return;
  if (memory_to_spare()) {
    limit_ += k_limit_step;
    return;
  }
  if (cached_ < 2) return;
  struct entry {
    slot* s;
    ULONGLONG key;
    DWORD weight;
  };
  std::vector<entry> entries;
  if (indexed_by_number_) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].data) continue;
      // The first and the last block of a file are asked for again and again (headers, footers).
      const DWORD bonus = i == 0 || i + 1 == slots_.size() ? 2 : 0;
      entries.push_back({&slots_[i], i, slots_[i].references + bonus});
    }
  } else {
    for (auto& [key, s] : map_) {
      if (s.data) entries.push_back({&s, key, s.references});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) {
    return a.s->last_use != b.s->last_use ? a.s->last_use < b.s->last_use : a.weight < b.weight;
  });
  const std::size_t freed = entries.size() / 4;
  for (std::size_t i = 0; i < freed; ++i) {
    entries[i].s->data.reset();
    entries[i].s->references = 0;
    if (!indexed_by_number_) map_.erase(entries[i].key);
  }
  cached_ -= freed;
}

void CBlockCache::insert(ULONGLONG block, const BYTE* data) {
  if (stop_filling_) return;
  make_room();
  std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[block_size_]);
  if (!copy) return;
  std::memcpy(copy.get(), data, block_size_);
  slot* s = nullptr;
  if (indexed_by_number_) {
    if (block >= slots_.size()) slots_.resize(block + 1);
    s = &slots_[block];
  } else {
    s = &map_[block * block_size_];
  }
  s->data = std::move(copy);
  s->last_use = tick_;
  s->references = 1;
  ++cached_;
}

DWORD CBlockCache::Fill(BYTE* buffer, ULONGLONG offset, DWORD length, block_reader reader, void* context) {
  ++tick_;
  const ULONGLONG first = offset / block_size_;
  const ULONGLONG count = length / block_size_;
  ULONGLONG i = 0;
  while (i < count) {
    if (slot* s = find(first + i)) {
      std::memcpy(buffer + i * block_size_, s->data.get(), block_size_);
      s->last_use = tick_;
      ++s->references;
      ++i;
      continue;
    }
    ULONGLONG run = 1;
    while (i + run < count && !find(first + i + run)) ++run;
    BYTE* target = buffer + i * block_size_;
    const DWORD run_bytes = DWORD(run * block_size_);
    DWORD done = 0;
    const DWORD error = reader(context, target, (first + i) * block_size_, run_bytes, &done);
    if (error != ERROR_SUCCESS) return error;
    if (done < run_bytes) std::memset(target + done, 0, run_bytes - done);
    for (ULONGLONG j = 0; j < run; ++j) insert(first + i + j, target + j * block_size_);
    i += run;
  }
  return ERROR_SUCCESS;
}

void CBlockCache::Update(const BYTE* data, ULONGLONG offset, DWORD length) {
  if (length == 0) return;
  const ULONGLONG end = offset + length;
  for (ULONGLONG block = offset / block_size_; block * block_size_ < end; ++block) {
    slot* s = find(block);
    if (!s) continue;
    const ULONGLONG from = std::max(offset, block * block_size_);
    const ULONGLONG to = std::min(end, (block + 1) * block_size_);
    std::memcpy(s->data.get() + (from - block * block_size_), data + (from - offset), to - from);
  }
}

}  // namespace plx::root
