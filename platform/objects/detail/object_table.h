// The waitable objects of the kernel region and the per-process references that keep them alive.
//
// An object lives while any process holds a reference; each process keeps one reference entry per object
// (pid, start time, count), chained from the object. Entries of processes that died are dropped when a name
// lookup meets them or when the table runs full, so an object also disappears when the last process holding
// it died. Names are found through a hash of their text; freed slots are reused.
//
// Field use beyond the names in shared_object: an event keeps its pulse generation in `count` and a pending
// auto-reset pulse in `max_count`; a thread keeps its exit code in `count`, its tid in `owner_tid` and
// "exited" in `signaled`.
//
// Thread safety: every function here must be called with the region's kernel_lock held.
#pragma once

#include <cstdint>
#include <string>

#include "platform/objects/detail/kernel_region.h"

namespace plx::platform::detail {

// The live object at `index` with the given generation; nullptr when it was freed or reused.
shared_object* object_at(kernel_region& r, std::uint32_t index, std::uint32_t generation);

// The object named `key`, after dropping the references of dead processes to it; nullptr when none is left.
shared_object* find_named_object(kernel_region& r, const std::string& key, std::uint32_t& index);

// A new object with no references yet (add one before releasing the lock); nullptr when the table is full.
shared_object* allocate_object(kernel_region& r, object_type type, const std::string& key, std::uint32_t& index);

// Adds one reference of this process, or of another (a child that inherits a handle); false when the
// reference table is full.
bool add_self_reference(kernel_region& r, std::uint32_t index);
bool add_reference(kernel_region& r, std::uint32_t index, std::int32_t pid, std::uint64_t start_ticks);
bool holds_self_reference(kernel_region& r, std::uint32_t index);
// The first reference of this process to an object it just found, or just allocated (`made`): a made object
// that cannot get one is given back, nobody having seen it. False when the reference table is full.
bool reference_object(kernel_region& r, std::uint32_t index, bool made);
// Drops one reference of this process; frees the object when it was the last of any process.
void drop_self_reference(kernel_region& r, std::uint32_t index);

// A free mutex named `key` with a reference that no process holds, so that it stays as long as the region
// (until the machine restarts); made unless it exists. False when the table is full.
bool make_permanent_mutex(kernel_region& r, const std::string& key);

// Makes a mutex abandoned and free, and wakes its waiters.
void abandon_mutex(kernel_region& r, shared_object& mutex);

// A mutex owned by a thread of a process that is gone is abandoned; true when that happened now.
bool abandon_if_owner_dead(kernel_region& r, shared_object& mutex);

}  // namespace plx::platform::detail
