// The process-local storage: one block per process, shared by every module loaded into it, that holds a
// name-keyed map of values (process_values.h). The first module that asks creates the block and publishes its
// address in the window-procedure field of a window class of the main program; every later module finds it
// there. The block is never freed: modules that unload leave it behind.
//
// The layout below is shared by every module of the process and is therefore defined here once.
//
// Thread safety: get_process_local_storage from any thread; two modules creating the block at once end with
// one block (the class registration decides). The map is guarded by `lock`: enter it (storage_lock) around
// every find and store, and copy out what you need before leaving it.
#pragma once

#include <cstdint>

#include "base/storage/process_value.h"
#include "platform/objects/critical_sections.h"
#include "platform/base/types.h"

namespace plx::storage {

// Name of the window class that publishes the block.
inline constexpr const wchar_t* process_storage_class_name = L"{9C7565A2-47C2-4869-B388-8C7F9AD8E577}";

// A node of the AVL tree of named values, ordered by `name` as byte strings (strcmp order).
struct process_value_node {
  process_value_node* parent = nullptr;
  process_value_node* left = nullptr;
  process_value_node* right = nullptr;
  int height = 1;
  HANDLE name_heap = nullptr;
  char* name = nullptr;  // owned copy, NUL-terminated
  ProcessValue value;
};

struct process_local_storage {
  CRITICAL_SECTION lock;
  HANDLE heap;  // heap of the map's nodes: the process heap
  process_value_node* root;
  std::uint32_t count;
  ProcessValue empty_value;  // what a find returns for an absent name
};

// The block of this process, created and published when no module has done so. Cached per module.
// Throws exceptions::error "Failed to get exiting process-local storage." or "Failed to create new
// process-local storage." with the Windows error, std::bad_alloc when the block cannot be allocated.
process_local_storage& get_process_local_storage();

// Holds the storage lock for its lifetime.
class storage_lock {
 public:
  storage_lock() : storage_(get_process_local_storage()) { EnterCriticalSection(&storage_.lock); }
  ~storage_lock() { LeaveCriticalSection(&storage_.lock); }
  storage_lock(const storage_lock&) = delete;
  storage_lock& operator=(const storage_lock&) = delete;

  process_local_storage& storage() const { return storage_; }

 private:
  process_local_storage& storage_;
};

}  // namespace plx::storage
