#include "base/storage/process_heap_allocator.h"

#include <new>

#include "platform/memory/memory.h"
#include "platform/modules/modules.h"

namespace plx::storage {

const host_allocation_connectors& host_connectors() {
  // Looked up at first use rather than by a static initialiser of this library: the main program's export
  // registrations are statics too, and their order against ours is not fixed.
  static const host_allocation_connectors connectors = [] {
    host_allocation_connectors found;
    if (HMODULE main = GetModuleHandleW(nullptr)) {
      found.allocate = reinterpret_cast<allocate_connector>(
          reinterpret_cast<void (*)()>(GetProcAddress(main, "plx_process_storage_allocate_connector")));
      found.deallocate = reinterpret_cast<deallocate_connector>(
          reinterpret_cast<void (*)()>(GetProcAddress(main, "plx_process_storage_deallocate_connector")));
    }
    return found;
  }();
  return connectors;
}

ProcessHeapAllocator::ProcessHeapAllocator() : heap_(GetProcessHeap()) {}

void* ProcessHeapAllocator::Allocate(std::size_t bytes) const {
  if (bytes == 0xFFFFFFFFu) throw std::bad_alloc();
  const auto& connectors = host_connectors();
  void* block = connectors.allocate ? connectors.allocate(heap_, 0, bytes) : HeapAlloc(heap_, 0, bytes);
  if (!block) throw std::bad_alloc();
  return block;
}

void ProcessHeapAllocator::Free(void* block) const {
  if (!block) return;
  const auto& connectors = host_connectors();
  if (connectors.deallocate) {
    connectors.deallocate(heap_, 0, block);
  } else {
    HeapFree(heap_, 0, block);
  }
}

}  // namespace plx::storage
