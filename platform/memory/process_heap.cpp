// The process heap. Each block carries a header with its requested size, so that HeapSize answers what was
// asked for and a block from another allocator is recognised. Small blocks come from malloc; large ones are
// mapped directly, as Windows serves them from virtual memory, which also lets a request that cannot be met
// fail cleanly instead of ending the process inside the allocator.
#include <sys/mman.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/memory/memory.h"

namespace {

struct block_header {
  std::size_t size;    // bytes the caller asked for
  std::size_t mapped;  // length of the mapping of a large block; 0 for a malloc block
  std::uint64_t magic;
  std::uint64_t unused;
};
static_assert(sizeof(block_header) % 16 == 0, "blocks keep malloc's 16-byte alignment");

constexpr std::uint64_t k_live_block = 0x9E3779B97F4A7C15ull;
constexpr std::size_t k_large_block = 512 * 1024;
constexpr std::size_t k_page = 4096;
// Above this no request can be met; refusing it early keeps the size arithmetic from wrapping.
constexpr std::size_t k_max_request = (std::size_t{1} << 62);

struct process_heap_object {
  int unused;
} g_process_heap;

thread_local int t_exhausted = 0;

// The C heap keeps the freed memory at its top (as the process heap keeps what it committed) rather than
// handing it back to the host at each free past 128 KB and asking again at the next allocation: with tasks
// made on one thread and freed on others, the top shrinks and regrows thousands of times a second.
// Setting the trim limit ends the library's own adjustment of the direct-mapping limit, so that one is set
// to the value the adjustment would reach.
const bool k_heap_top_kept = [] {
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  return true;
}();

bool is_process_heap(HANDLE heap) {
  if (heap == &g_process_heap) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

block_header* header_of(LPCVOID memory) {
  if (!memory) return nullptr;
  auto* h = reinterpret_cast<block_header*>(const_cast<char*>(static_cast<const char*>(memory)) -
                                            sizeof(block_header));
  return h->magic == (k_live_block ^ reinterpret_cast<std::uintptr_t>(h)) ? h : nullptr;
}

void* out_of_memory() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

void* allocate_block(std::size_t bytes, bool zero) {
  if (t_exhausted > 0 || bytes > k_max_request) return out_of_memory();
  const std::size_t total = bytes + sizeof(block_header);
  block_header* h = nullptr;
  std::size_t mapped = 0;
  if (total >= k_large_block) {
    mapped = (total + k_page - 1) & ~(k_page - 1);
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return out_of_memory();
    h = static_cast<block_header*>(p);  // fresh mappings read as zero
  } else {
    void* p = zero ? std::calloc(1, total) : std::malloc(total);
    if (!p) return out_of_memory();
    h = static_cast<block_header*>(p);
  }
  h->size = bytes;
  h->mapped = mapped;
  h->magic = k_live_block ^ reinterpret_cast<std::uintptr_t>(h);
  return h + 1;
}

void release_block(block_header* h) {
  h->magic = 0;
  if (h->mapped != 0) {
    munmap(h, h->mapped);
  } else {
    std::free(h);
  }
}

std::size_t capacity_of(block_header* h) {
  return h->mapped != 0 ? h->mapped - sizeof(block_header) : malloc_usable_size(h) - sizeof(block_header);
}

}  // namespace

HANDLE WINAPI GetProcessHeap() { return &g_process_heap; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (!is_process_heap(heap)) return nullptr;
  return allocate_block(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
}

LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes) {
  if (!is_process_heap(heap)) return nullptr;
  block_header* h = header_of(memory);
  if (!h) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (t_exhausted > 0 || bytes > k_max_request) return out_of_memory();
  const bool zero = (flags & HEAP_ZERO_MEMORY) != 0;
  const std::size_t old_size = h->size;
  if (bytes <= capacity_of(h)) {
    if (zero && bytes > old_size) std::memset(static_cast<char*>(memory) + old_size, 0, bytes - old_size);
    h->size = bytes;
    return memory;
  }
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) return out_of_memory();
  void* moved = allocate_block(bytes, zero);
  if (!moved) return nullptr;
  std::memcpy(moved, memory, old_size);
  release_block(h);
  return moved;
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID memory) {
  if (!is_process_heap(heap)) return FALSE;
  if (!memory) return TRUE;
  block_header* h = header_of(memory);
  if (!h) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  release_block(h);
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE heap, DWORD, LPCVOID memory) {
  if (!is_process_heap(heap)) return static_cast<SIZE_T>(-1);
  const block_header* h = header_of(memory);
  if (!h) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return h->size;
}

namespace plx::platform {

heap_exhaustion_scope::heap_exhaustion_scope() { ++t_exhausted; }
heap_exhaustion_scope::~heap_exhaustion_scope() { --t_exhausted; }

}  // namespace plx::platform

BOOL WINAPI HeapSetInformation(HANDLE heap, HEAP_INFORMATION_CLASS information_class, PVOID information,
                               SIZE_T length) {
  if (information_class == HeapEnableTerminationOnCorruption) {
    return !heap || is_process_heap(heap) ? TRUE : FALSE;
  }
  if (!is_process_heap(heap)) return FALSE;
  if (information_class == HeapCompatibilityInformation && information && length == sizeof(ULONG)) {
    const ULONG value = *static_cast<const ULONG*>(information);
    if (value == 0 || value == 2) return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
