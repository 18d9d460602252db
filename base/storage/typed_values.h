// Typed reads and writes of named values in the process-local storage: the pattern every user of a stored
// value follows. T is trivially copyable (its bytes are copied between modules) and has a type_name.
//
// Thread safety: each call takes the storage lock for its duration.
#pragma once

#include <cstring>
#include <optional>
#include <type_traits>

#include "base/storage/process_heap_allocator.h"
#include "base/storage/process_local_storage.h"
#include "base/storage/process_values.h"
#include "base/storage/type_name.h"

namespace plx::storage {

// The T stored under `name`, or nothing when the name is absent. std::bad_cast when it holds another type.
template <typename T>
std::optional<T> read_process_value(const char* name) {
  static_assert(std::is_trivially_copyable_v<T>);
  storage_lock lock;
  const ProcessValue& found = FindProcessValue(name, type_name_v<T>);
  if (!found.has_type_name() || !found.value()) return std::nullopt;
  T value;
  std::memcpy(&value, found.value(), sizeof(T));
  return value;
}

// Stores a copy of `value` under `name` and frees the block it replaces. std::bad_cast when the name holds
// another type, std::bad_alloc without memory; the storage is unchanged in both cases.
template <typename T>
void write_process_value(const char* name, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  const ProcessHeapAllocator allocator;
  storage_lock lock;
  void* block = allocator.Allocate(sizeof(T));
  std::memcpy(block, &value, sizeof(T));
  try {
    ProcessValue previous = StoreProcessValue(name, ProcessValue(block, type_name_v<T>));
    if (previous.has_type_name()) allocator.Free(previous.value());
  } catch (...) {
    allocator.Free(block);
    throw;
  }
}

}  // namespace plx::storage
