// The allocator of every block of the process-local storage: the process heap, reached through the host
// program's allocation connectors when the main program exports them, else directly. Since all modules of the
// process use the same heap, a block allocated by one module can be freed by another.
//
// Thread safety: any thread. The connectors are looked up once per module, on first use.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace plx::storage {

using allocate_connector = LPVOID(WINAPI*)(HANDLE heap, DWORD flags, SIZE_T bytes);
using deallocate_connector = BOOL(WINAPI*)(HANDLE heap, DWORD flags, LPVOID memory);

// The host's connectors as exported by the main program; null members where an export is missing.
struct host_allocation_connectors {
  allocate_connector allocate = nullptr;
  deallocate_connector deallocate = nullptr;
};
const host_allocation_connectors& host_connectors();

class ProcessHeapAllocator {
 public:
  ProcessHeapAllocator();
  explicit ProcessHeapAllocator(HANDLE heap) : heap_(heap) {}

  // std::bad_alloc when the heap has no room, and for a request of 0xFFFFFFFF bytes.
  void* Allocate(std::size_t bytes) const;
  // Null is ignored.
  void Free(void* block) const;

  HANDLE heap() const { return heap_; }

 private:
  HANDLE heap_;
};

}  // namespace plx::storage
