// Memory for the task library's small objects that one thread makes and another frees: a task and its ended
// state are made by the submitter and freed by the worker that ran them. The heap serialises such frees with
// the maker's allocations behind its arena's lock, and on a busy machine a thread preempted while it holds
// that lock stalls the others. Here a freed block goes to its thread's own cache of its size class; a cache
// that fills hands a bundle of blocks to a shared depot, where a cache that ran dry takes one: one short lock
// per bundle instead of one per block. Blocks above 1 KiB, and the blocks of a thread whose cache is already
// gone (it is ending), come from and go back to the heap.
//
// `recycling_allocator` gives std::allocate_shared this memory.
//
// Thread safety: any thread. A thread's cache goes back to the depot when the thread ends.
#pragma once

#include <cstddef>

namespace plx::threading {

// At least `bytes`, aligned as operator new aligns.
void* allocate_recycled(std::size_t bytes);
// `bytes` as given to allocate_recycled.
void free_recycled(void* block, std::size_t bytes) noexcept;

template <class T>
struct recycling_allocator {
  using value_type = T;
  static_assert(alignof(T) <= alignof(std::max_align_t), "operator new's alignment only");

  recycling_allocator() noexcept = default;
  template <class U>
  recycling_allocator(const recycling_allocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return static_cast<T*>(allocate_recycled(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { free_recycled(block, count * sizeof(T)); }

  template <class U>
  bool operator==(const recycling_allocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace plx::threading
