// The named values of the process-local storage: a map from narrow names (compared as byte strings, so
// letter case matters) to ProcessValue records, shared by every module of the process. A value is matched by
// its type name on every find, so two modules can never read one value as two different types.
//
// Thread safety: the caller holds the storage lock (storage_lock) around every call and copies out what it
// needs before leaving it; SetProcessFlag takes the lock itself.
#pragma once

#include "base/storage/process_local_storage.h"
#include "base/storage/process_value.h"

namespace plx::storage {

// The value stored under `name`, or the storage's empty value when there is none. std::bad_cast when the
// name holds a value with another (non-empty) type name.
const ProcessValue& FindProcessValue(const char* name, const char* type_name);

// Stores `value` (whose block the caller allocated through ProcessHeapAllocator) under `name` and returns
// what was stored there before (the empty value for a new name); the caller frees that block when the
// returned value has a type name. std::bad_cast when the name holds another type (nothing changes);
// std::bad_alloc when a new node cannot be allocated (nothing changes).
ProcessValue StoreProcessValue(const char* name, ProcessValue value);

// Stores a one-byte copy of `flag` under `name` with the type name of bool, freeing the previous block.
// Takes the storage lock.
void SetProcessFlag(const char* name, const bool& flag);

}  // namespace plx::storage
