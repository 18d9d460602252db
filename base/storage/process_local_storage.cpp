#include "base/storage/process_local_storage.h"

#include <atomic>
#include <new>

#include "base/storage/process_heap_allocator.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/machine/time/time.h"
#include "platform/gui/window_classes.h"

namespace plx::storage {

namespace {

std::atomic<process_local_storage*> module_storage{nullptr};

// The block published by any module of the process, or null with the last error of the lookup.
process_local_storage* find_published(DWORD& last_error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    if (GetClassInfoExW(GetModuleHandleW(nullptr), process_storage_class_name, &window_class)) {
      return reinterpret_cast<process_local_storage*>(window_class.lpfnWndProc);
    }
    last_error = GetLastError();
    Sleep(1);
  }
  return nullptr;
}

process_local_storage* create_block() {
  const ProcessHeapAllocator allocator;
  void* memory = allocator.Allocate(sizeof(process_local_storage));
  auto* block = new (memory) process_local_storage{};
  InitializeCriticalSectionEx(&block->lock, 0, CRITICAL_SECTION_NO_DEBUG_INFO);
  block->heap = allocator.heap();
  block->root = nullptr;
  block->count = 0;
  return block;
}

void destroy_block(process_local_storage* block) {
  DeleteCriticalSection(&block->lock);
  block->~process_local_storage();  // frees the empty value's type-name text, if any
  ProcessHeapAllocator().Free(block);
}

// Publishes a new block. When another module's registration won, frees ours: the next lookup finds theirs.
void publish_new_block() {
  process_local_storage* block = create_block();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = reinterpret_cast<WNDPROC>(block);
  window_class.lpszClassName = process_storage_class_name;
  if (RegisterClassExW(&window_class)) return;
  const DWORD error = GetLastError();
  destroy_block(block);
  if (error != ERROR_CLASS_ALREADY_EXISTS) {
    throw exceptions::error(static_cast<int>(error), "Failed to create new process-local storage.");
  }
}

}  // namespace

process_local_storage& get_process_local_storage() {
  for (;;) {
    if (process_local_storage* cached = module_storage.load(std::memory_order_acquire)) return *cached;
    DWORD last_error = ERROR_SUCCESS;
    if (process_local_storage* found = find_published(last_error)) {
      process_local_storage* expected = nullptr;
      module_storage.compare_exchange_strong(expected, found, std::memory_order_acq_rel);
      continue;  // the first value stored stays
    }
    if (last_error != ERROR_CLASS_DOES_NOT_EXIST) {
      throw exceptions::error(static_cast<int>(last_error), "Failed to get exiting process-local storage.");
    }
    publish_new_block();
  }
}

}  // namespace plx::storage
