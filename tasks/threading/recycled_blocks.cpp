#include "tasks/threading/recycled_blocks.h"

#include <atomic>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace plx::threading {

namespace {

constexpr std::size_t k_granule = 64;
constexpr std::size_t k_classes = 16;          // blocks of up to 1 KiB
constexpr std::size_t k_bundle = 32;           // blocks that move between a cache and the depot at once
constexpr std::size_t k_depot_bundles = 64;    // per class; more go back to the heap

// A block while it waits for reuse. The first block of a bundle carries the bundle's length.
struct free_block {
  free_block* next;
  std::size_t length;
};
static_assert(sizeof(free_block) <= k_granule);

// A waiting block is poisoned for the address checker (but for its link), so that a use after free of a
// recycled object is still reported.
void hide(free_block* block, std::size_t size) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(block) + sizeof(free_block), size - sizeof(free_block));
#else
  (void)block;
  (void)size;
#endif
}

void show(void* block, std::size_t size) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
  (void)block;
  (void)size;
#endif
}

struct chain {
  free_block* head = nullptr;
  std::size_t length = 0;

  void push(free_block* block) noexcept {
    block->next = head;
    block->length = 0;
    head = block;
    ++length;
  }
  free_block* pop() noexcept {
    free_block* block = head;
    head = block->next;
    --length;
    return block;
  }
};

std::size_t size_of_class(std::size_t cls) noexcept { return (cls + 1) * k_granule; }

void free_chain(std::size_t cls, chain c) noexcept {
  while (c.head) {
    free_block* block = c.pop();
    show(block, size_of_class(cls));
    ::operator delete(block);
  }
}

// The shared bundles of one class. Never destroyed: blocks are freed during the exit of the process too.
struct depot_class {
  std::mutex lock;
  free_block* bundles[k_depot_bundles] = {};
  std::size_t count = 0;
};

depot_class* depots() {
  static auto* all = new depot_class[k_classes];
  return all;
}

// Hands a chain to the depot (to the heap when the depot of its class is full).
void give(std::size_t cls, chain c) noexcept {
  if (!c.head) return;
  depot_class& d = depots()[cls];
  {
    const std::lock_guard<std::mutex> guard(d.lock);
    if (d.count < k_depot_bundles) {
      c.head->length = c.length;
      d.bundles[d.count++] = c.head;
      return;
    }
  }
  free_chain(cls, c);
}

chain take(std::size_t cls) noexcept {
  depot_class& d = depots()[cls];
  const std::lock_guard<std::mutex> guard(d.lock);
  if (d.count == 0) return {};
  free_block* head = d.bundles[--d.count];
  return {head, head->length};
}

enum class cache_state : unsigned char { unused, active, gone };

// A thread's blocks per class: the chain in use and one full spare. Trivially destructible, so that it
// stays readable while the thread's other thread-locals are destroyed (then `gone`).
struct thread_cache {
  chain current[k_classes];
  chain spare[k_classes];
  cache_state state;
};
thread_local thread_cache t_cache{};

// Gives the thread's blocks to the depot when the thread ends.
struct cache_return {
  ~cache_return() {
    t_cache.state = cache_state::gone;
    for (std::size_t cls = 0; cls < k_classes; ++cls) {
      give(cls, t_cache.current[cls]);
      give(cls, t_cache.spare[cls]);
      t_cache.current[cls] = {};
      t_cache.spare[cls] = {};
    }
  }
};
thread_local cache_return t_return;

// The calling thread's cache, or null once it is gone.
thread_cache* own_cache() noexcept {
  thread_cache& c = t_cache;
  if (c.state == cache_state::active) return &c;
  if (c.state == cache_state::gone) return nullptr;
  (void)&t_return;  // registers the return at the thread's end
  c.state = cache_state::active;
  return &c;
}

// The class of a size, or k_classes for the heap's sizes.
std::size_t class_of(std::size_t bytes) noexcept {
  if (bytes == 0 || bytes > k_classes * k_granule) return k_classes;
  return (bytes - 1) / k_granule;
}

}  // namespace

void* allocate_recycled(std::size_t bytes) {
  const std::size_t cls = class_of(bytes);
  if (cls == k_classes) return ::operator new(bytes);
  const std::size_t size = size_of_class(cls);
  thread_cache* c = own_cache();
  if (!c) return ::operator new(size);
  chain& current = c->current[cls];
  if (!current.head) {
    if (c->spare[cls].head) {
      current = c->spare[cls];
      c->spare[cls] = {};
    } else {
      current = take(cls);
      if (!current.head) return ::operator new(size);
    }
  }
  free_block* block = current.pop();
  show(block, size);
  // The next block of the chain was mostly last written on another thread (the one that freed it): its lines
  // are asked for now, so that they are here by the next allocation of the class.
  if (const char* next = reinterpret_cast<const char*>(current.head)) {
    for (std::size_t offset = 0; offset < size; offset += k_granule) __builtin_prefetch(next + offset, 1);
  }
  return block;
}

void free_recycled(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  const std::size_t cls = class_of(bytes);
  thread_cache* c = cls == k_classes ? nullptr : own_cache();
  if (!c) {
    ::operator delete(block);
    return;
  }
  const std::size_t size = size_of_class(cls);
  chain& current = c->current[cls];
  current.push(static_cast<free_block*>(block));
  hide(current.head, size);
  if (current.length < k_bundle) return;
  if (!c->spare[cls].head) {
    c->spare[cls] = current;
  } else {
    give(cls, current);
  }
  current = {};
}

}  // namespace plx::threading
