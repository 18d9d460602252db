/*
 * Hands out global memory in two forms, told apart by the low four bits of the value. Fixed blocks
 * are plain addresses passed on to the local heap; movable ones are made-up keys into a
 * mutex-guarded table that holds the real pointer, the size and the lock count. Each function
 * tests the tag first and consults the table only for movable handles or, in some cases, null.
 */
#include "platform/memory/global_heap.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/base/errors.h"

namespace {

// The size is the one asked for, so GlobalSize reports 0 for an empty block although one byte was
// allocated.
struct movable_block {
  void* data = nullptr;
  SIZE_T size = 0;
  UINT locks = 0;
};

struct movable_table {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, movable_block> blocks;
  // Starts at 1 and only counts up, so a freed handle is not soon given to another block.
  std::uintptr_t next = 1;
};

// Left to the process's end: blocks may be freed from static destructors of other files.
movable_table& table() {
  static auto* t = new movable_table;
  return *t;
}

// The low bits of a movable handle: never those of an address the C heap hands out (16-byte aligned).
constexpr std::uintptr_t k_tag_bits = 0xF;
// The tag is not zero, so null never passes for movable and no key equals 0.
constexpr std::uintptr_t k_movable_tag = 0x6;

std::uintptr_t key_of(HGLOBAL memory) { return reinterpret_cast<std::uintptr_t>(memory); }
bool is_movable(HGLOBAL memory) { return (key_of(memory) & k_tag_bits) == k_movable_tag; }

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (!(flags & GMEM_MOVEABLE)) return LocalAlloc(flags & GMEM_ZEROINIT, bytes);
  // Asking for at least one byte makes a null result mean failure, even for size 0.
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  movable_table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  // The counter sits above the four tag bits: the first handle is 0x16, the second 0x26.
  const std::uintptr_t key = (t.next++ << 4) | k_movable_tag;
  t.blocks[key] = movable_block{data, bytes, 0};
  return reinterpret_cast<HGLOBAL>(key);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
  if (!is_movable(memory)) return LocalFree(memory);
  movable_table& t = table();
  void* data = nullptr;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    const auto it = t.blocks.find(key_of(memory));
    if (it == t.blocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return memory;
    }
    data = it->second.data;
    t.blocks.erase(it);
  }
  // The entry is already gone, so no other call can find the pointer, and the table lock need not
  // be held while freeing.
  std::free(data);
  return nullptr;
}

LPVOID WINAPI GlobalLock(HGLOBAL memory) {
  if (!memory) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!is_movable(memory)) return memory;
  movable_table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.blocks.find(key_of(memory));
  if (it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++it->second.locks;
  return it->second.data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL memory) {
  // Null goes on to the table, where it is not found and yields ERROR_INVALID_HANDLE.
  if (memory && !is_movable(memory)) {
    SetLastError(NO_ERROR);  // a fixed block is never locked
    return FALSE;
  }
  movable_table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.blocks.find(key_of(memory));
  if (it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second.locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  // Dropping the last lock also returns FALSE; NO_ERROR is what sets it apart from a failure.
  if (--it->second.locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL memory) {
  if (memory && !is_movable(memory)) return malloc_usable_size(memory);
  movable_table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.blocks.find(key_of(memory));
  if (it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second.size;
}

namespace plx::platform::detail {

bool is_movable_block(HGLOBAL memory) {
  if (!is_movable(memory)) return false;
  movable_table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.blocks.count(key_of(memory)) != 0;
}

}  // namespace plx::platform::detail
