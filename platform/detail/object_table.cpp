/*
 * Manages the slots of shared kernel objects and counts which processes refer to them. An object
 * is found by name or allocated, then referenced; each process has one record per object with its
 * own count, and the object's total is the sum over the records. When the total reaches zero the
 * slot is freed. Processes that die without dropping their references are cleaned up by sweeps,
 * run when a name is looked up or a table is full. Callers hold the kernel lock throughout.
 */
#include "platform/detail/object_table.h"

#include <cstring>
#include <map>
#include <utility>

namespace plx::platform::detail {

namespace {

void free_object(kernel_region& r, shared_object& o) {
  const std::uint32_t generation = o.generation;
  std::memset(&o, 0, sizeof(o));
  o.generation = generation;  // kept so that a stale (index, generation) pair never matches a later object
  notify_change(r.seq);
}

// Drops references of dead processes: of one object (index + 1), or of all when `object` is 0.
void sweep_references(kernel_region& r, std::uint32_t object) {
  std::map<std::pair<std::int32_t, std::uint64_t>, bool> alive;  // one /proc look-up per process and sweep
  const std::int32_t me = self_pid();
  for (auto& ref : r.refs) {
    if (ref.object == 0 || (object != 0 && ref.object != object)) continue;
    // This process is plainly alive, so its records skip the look-up.
    if (ref.pid == me && ref.start_ticks == self_start_ticks()) continue;
    const auto who = std::make_pair(ref.pid, ref.start_ticks);
    auto it = alive.find(who);
    if (it == alive.end()) it = alive.emplace(who, process_alive(ref.pid, ref.start_ticks)).first;
    if (it->second) continue;
    shared_object& o = r.objects[ref.object - 1];
    // Takes away all the dead process held at once: with a total of 5 and a count of 3, 2 remain.
    // The subtraction stops at zero instead of wrapping.
    o.refs = o.refs > ref.count ? o.refs - ref.count : 0;
    // Done before the record is wiped and the object perhaps freed, so that a mutex other
    // processes still refer to becomes available to their waiters.
    if (o.type == object_type::mutex) abandon_if_owner_dead(r, o);
    std::memset(&ref, 0, sizeof(ref));
    if (o.refs == 0 && o.type != object_type::free) free_object(r, o);
  }
}

shared_object_ref* self_reference(kernel_region& r, std::uint32_t index) {
  const std::int32_t pid = self_pid();
  const std::uint64_t start = self_start_ticks();
  for (auto& ref : r.refs) {
    // Records store index + 1, because 0 marks an unused record.
    if (ref.object == index + 1 && ref.pid == pid && ref.start_ticks == start) return &ref;
  }
  return nullptr;
}

}  // namespace

// The generation must match too, so an identity kept from before the slot was reused yields
// nullptr, not the newer object.
shared_object* object_at(kernel_region& r, std::uint32_t index, std::uint32_t generation) {
  if (index >= k_max_objects) return nullptr;
  shared_object& o = r.objects[index];
  if (o.type == object_type::free || o.generation != generation) return nullptr;
  return &o;
}

shared_object* find_named_object(kernel_region& r, const std::string& key, std::uint32_t& index) {
  for (std::uint32_t i = 0; i < k_max_objects; ++i) {
    shared_object& o = r.objects[i];
    if (o.type == object_type::free || o.name[0] == '\0' || key != o.name) continue;
    // The name may be held only by dead processes. Sweeping first lets such an object vanish, so
    // the caller sees the name as missing and can create it afresh.
    sweep_references(r, i + 1);
    if (o.type == object_type::free) return nullptr;
    index = i;
    return &o;
  }
  return nullptr;
}

// The new object has no references yet; the caller must follow with reference_object. Returns
// nullptr when the key is too long or no slot is free even after a sweep.
shared_object* allocate_object(kernel_region& r, object_type type, const std::string& key, std::uint32_t& index) {
  // The key must be shorter than the field, which leaves room for the terminating zero that
  // find_named_object's comparison relies on.
  if (key.size() >= k_max_name_bytes) return nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (std::uint32_t i = 0; i < k_max_objects; ++i) {
      shared_object& o = r.objects[i];
      if (o.type != object_type::free) continue;
      // On wrap-around the generation goes from 0xFFFFFFFF to 1, so an allocated object never has
      // generation 0.
      const std::uint32_t generation = o.generation + 1 == 0 ? 1 : o.generation + 1;
      std::memset(&o, 0, sizeof(o));
      o.generation = generation;
      o.type = type;
      std::memcpy(o.name, key.data(), key.size());
      index = i;
      return &o;
    }
    sweep_references(r, 0);  // full: objects of dead processes may be holding slots
  }
  return nullptr;
}

// A second reference from the same process raises the count of its existing record, so a new
// record is needed only for the first. False means the record table stayed full after a sweep, and
// nothing was counted.
bool add_self_reference(kernel_region& r, std::uint32_t index) {
  shared_object_ref* ref = self_reference(r, index);
  if (!ref) {
    for (int attempt = 0; attempt < 2 && !ref; ++attempt) {
      for (auto& candidate : r.refs) {
        if (candidate.object == 0) {
          ref = &candidate;
          break;
        }
      }
      if (!ref) sweep_references(r, 0);
    }
    if (!ref) return false;
    ref->object = index + 1;
    ref->pid = self_pid();
    ref->start_ticks = self_start_ticks();
    ref->count = 0;
  }
  ++ref->count;
  ++r.objects[index].refs;
  return true;
}

// `made` tells that the caller has just allocated the entry. If referencing fails, such an entry
// is given back at once, since no reference exists whose drop would free it; an object found by
// name is left alone.
bool reference_object(kernel_region& r, std::uint32_t index, bool made) {
  if (add_self_reference(r, index)) return true;
  if (made) {
    shared_object& o = r.objects[index];
    o.type = object_type::free;
    o.name[0] = '\0';
  }
  return false;
}

void drop_self_reference(kernel_region& r, std::uint32_t index) {
  shared_object_ref* ref = self_reference(r, index);
  if (!ref) return;
  shared_object& o = r.objects[index];
  // The record goes with this process's last reference, while the object lives on as long as other
  // processes are counted in its total.
  if (--ref->count == 0) std::memset(ref, 0, sizeof(*ref));
  if (o.refs > 0) --o.refs;
  if (o.refs == 0 && o.type != object_type::free) free_object(r, o);
}

// An abandoned mutex becomes signalled with no owner, and the flag lets the next acquirer learn of
// it. Waiters are notified once, after all of the thread's mutexes have been released.
void abandon_mutexes_of(kernel_region& r, std::int32_t pid, std::uint64_t start_ticks, std::int32_t tid) {
  bool changed = false;
  for (auto& o : r.objects) {
    if (o.type != object_type::mutex || o.owner_tid != tid || o.owner_pid != pid || o.owner_start != start_ticks) {
      continue;
    }
    o.owner_pid = 0;
    o.owner_tid = 0;
    o.owner_start = 0;
    o.recursion = 0;
    o.abandoned = 1;
    o.signaled = 1;
    changed = true;
  }
  if (changed) notify_change(r.seq);
}

bool abandon_if_owner_dead(kernel_region& r, shared_object& mutex) {
  if (mutex.owner_tid == 0) return false;
  // Mutexes of this process's threads are left to abandon_mutexes_of, which runs at thread exit.
  if (mutex.owner_pid == self_pid() && mutex.owner_start == self_start_ticks()) return false;
  if (process_alive(mutex.owner_pid, mutex.owner_start)) return false;
  mutex.owner_pid = 0;
  mutex.owner_tid = 0;
  mutex.owner_start = 0;
  mutex.recursion = 0;
  mutex.abandoned = 1;
  mutex.signaled = 1;
  notify_change(r.seq);
  return true;
}

}  // namespace plx::platform::detail
