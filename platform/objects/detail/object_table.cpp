/*
 * Keeps the region's objects, names and per-process references in arrays linked by slot numbers,
 * which mean the same wherever a process maps the region. Links hold the slot plus one, so 0 ends
 * a chain. A caller finds or allocates an entry and adds its reference under the same lock;
 * dropping the last reference puts the slot back on the free list. Both an object's total and the
 * count in the process's own entry move with each reference. What dead processes left behind is
 * collected only when a name lookup meets it or a table is full.
 */
#include "platform/objects/detail/object_table.h"

#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "platform/objects/detail/wait_lists.h"

namespace plx::platform::detail {

namespace {

// Returns the chain's head by reference, so that callers can relink it in place. The cast makes
// bytes above 0x7F hash alike whether char is signed or not.
std::uint32_t& bucket_of(kernel_region& r, std::string_view key) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return r.name_buckets[h % k_name_buckets];
}

// Walks the links themselves rather than the objects, so the bucket head and a middle link are
// rewritten the same way. An empty name marks an object that is in no chain.
void unlink_name(kernel_region& r, std::uint32_t index) {
  char* name = r.names[index];
  if (name[0] == '\0') return;
  std::uint32_t* at = &bucket_of(r, name);
  while (*at && *at != index + 1) at = &r.objects[*at - 1].next;
  if (*at) *at = r.objects[index].next;
  name[0] = '\0';
}

void free_object(kernel_region& r, std::uint32_t index) {
  shared_object& o = r.objects[index];
  // Must come first: the name chain and the free list share the next field, which is cleared and
  // reused below.
  unlink_name(r, index);
  const std::uint32_t generation = o.generation;
  const std::uint32_t waits = o.wait_head;
  std::memset(&o, 0, sizeof(o));
  o.generation = generation;  // kept so that a stale (index, generation) pair never matches a later object
  // The wait list belongs to the slot rather than the object; clearing its head would lose
  // whatever is still queued there.
  o.wait_head = waits;
  o.next = r.free_object;
  r.free_object = index + 1;
}

// The entry must already be out of its object's chain, since next now links the free list.
void free_ref(kernel_region& r, shared_object_ref& ref) {
  std::memset(&ref, 0, sizeof(ref));
  ref.next = r.free_ref;
  r.free_ref = static_cast<std::uint32_t>(&ref - r.refs) + 1;
}

// Drops the references of dead processes to one object; frees it when none is left. Returns whether the
// object is still alive.
bool sweep_object(kernel_region& r, std::uint32_t index,
                  std::map<std::pair<std::int32_t, std::uint64_t>, bool>& alive) {
  shared_object& o = r.objects[index];
  const std::int32_t me = self_pid();
  std::uint32_t* at = &o.first_ref;
  // The variable at names the link that leads to the current entry. Removing an entry overwrites
  // that link and leaves at in place; only a live entry advances it.
  while (*at) {
    shared_object_ref& ref = r.refs[*at - 1];
    const auto who = std::make_pair(ref.pid, ref.start_ticks);
    // The start time is compared with the pid because a pid can be given to a later process. The
    // calling process needs no look-up.
    bool live = ref.pid == me && ref.start_ticks == self_start_ticks();
    if (!live) {
      auto it = alive.find(who);
      if (it == alive.end()) it = alive.emplace(who, process_alive(ref.pid, ref.start_ticks)).first;
      live = it->second;
    }
    if (live) {
      at = &ref.next;
      continue;
    }
    // Takes off all that the dead process held at once: a total of 5 with a dead entry of 2 leaves
    // 3.
    o.refs = o.refs > ref.count ? o.refs - ref.count : 0;
    *at = ref.next;
    free_ref(r, ref);
  }
  if (o.type == object_type::mutex) abandon_if_owner_dead(r, o);
  if (o.refs == 0 && o.type != object_type::free) {
    free_object(r, index);
    return false;
  }
  return o.type != object_type::free;
}

// Drops the references of dead processes to every object (one /proc look-up per process).
void sweep_all(kernel_region& r) {
  std::map<std::pair<std::int32_t, std::uint64_t>, bool> alive;
  for (std::uint32_t i = 0; i < r.objects_used; ++i) {
    if (r.objects[i].type != object_type::free) sweep_object(r, i, alive);
  }
}

shared_object_ref* reference_of(kernel_region& r, std::uint32_t index, std::int32_t pid, std::uint64_t start) {
  for (std::uint32_t at = r.objects[index].first_ref; at; at = r.refs[at - 1].next) {
    shared_object_ref& ref = r.refs[at - 1];
    if (ref.pid == pid && ref.start_ticks == start) return &ref;
  }
  return nullptr;
}

shared_object_ref* new_ref(kernel_region& r) {
  const std::uint32_t slot = take_slot(r.refs, r.free_ref, r.refs_used);
  return slot ? &r.refs[slot - 1] : nullptr;
}

}  // namespace

shared_object* object_at(kernel_region& r, std::uint32_t index, std::uint32_t generation) {
  if (index >= k_max_objects) return nullptr;
  shared_object& o = r.objects[index];
  // A pair (3, 7) stops matching once slot 3 is reused, as its generation is then 8.
  if (o.type == object_type::free || o.generation != generation) return nullptr;
  return &o;
}

shared_object* find_named_object(kernel_region& r, const std::string& key, std::uint32_t& index) {
  if (key.empty()) return nullptr;
  for (std::uint32_t at = bucket_of(r, key); at; at = r.objects[at - 1].next) {
    if (key != r.names[at - 1]) continue;
    std::map<std::pair<std::int32_t, std::uint64_t>, bool> alive;
    // The sweep may have freed this object and put its next field on the free list, so the walk
    // must end here instead of following it.
    if (!sweep_object(r, at - 1, alive)) return nullptr;
    index = at - 1;
    return &r.objects[index];
  }
  return nullptr;
}

shared_object* allocate_object(kernel_region& r, object_type type, const std::string& key, std::uint32_t& index) {
  if (key.size() >= k_max_name_bytes) return nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const std::uint32_t slot = take_slot(r.objects, r.free_object, r.objects_used)) {
      shared_object& o = r.objects[slot - 1];
      // Skips 0 on wrap-around: after 0xFFFFFFFF comes 1, so an allocated object never has
      // generation 0.
      const std::uint32_t generation = o.generation + 1 == 0 ? 1 : o.generation + 1;
      const std::uint32_t waits = o.wait_head;
      std::memset(&o, 0, sizeof(o));
      o.generation = generation;
      o.wait_head = waits;
      o.type = type;
      index = slot - 1;
      if (!key.empty()) {
        std::memcpy(r.names[index], key.data(), key.size());
        r.names[index][key.size()] = '\0';
        // Goes in at the front of its bucket without looking for an equal key; callers search with
        // find_named_object first, under the same lock.
        std::uint32_t& bucket = bucket_of(r, key);
        o.next = bucket;
        bucket = slot;
      }
      return &o;
    }
    sweep_all(r);  // full: objects of dead processes may be holding slots
  }
  return nullptr;
}

bool holds_self_reference(kernel_region& r, std::uint32_t index) {
  return reference_of(r, index, self_pid(), self_start_ticks()) != nullptr;
}

bool add_self_reference(kernel_region& r, std::uint32_t index) {
  return add_reference(r, index, self_pid(), self_start_ticks());
}

bool add_reference(kernel_region& r, std::uint32_t index, std::int32_t pid, std::uint64_t start_ticks) {
  // One entry serves all references of a process: a second one only raises its count to 2 and
  // takes no new slot.
  shared_object_ref* ref = reference_of(r, index, pid, start_ticks);
  if (!ref) {
    ref = new_ref(r);
    if (!ref) {
      sweep_all(r);
      ref = new_ref(r);
    }
    if (!ref) return false;
    shared_object& o = r.objects[index];
    ref->object = index + 1;
    ref->pid = pid;
    ref->start_ticks = start_ticks;
    ref->count = 0;
    ref->next = o.first_ref;
    o.first_ref = static_cast<std::uint32_t>(ref - r.refs) + 1;
  }
  ++ref->count;
  ++r.objects[index].refs;
  return true;
}

bool reference_object(kernel_region& r, std::uint32_t index, bool made) {
  if (add_self_reference(r, index)) return true;
  if (made) free_object(r, index);
  return false;
}

// Does nothing when this process has no entry for the object. With counts of 2 here and 1
// elsewhere the total is 3; two drops here remove the entry, and the object lives on with 1.
void drop_self_reference(kernel_region& r, std::uint32_t index) {
  shared_object& o = r.objects[index];
  std::uint32_t* at = &o.first_ref;
  const std::int32_t pid = self_pid();
  const std::uint64_t start = self_start_ticks();
  while (*at && !(r.refs[*at - 1].pid == pid && r.refs[*at - 1].start_ticks == start)) at = &r.refs[*at - 1].next;
  if (!*at) return;
  shared_object_ref& ref = r.refs[*at - 1];
  if (--ref.count == 0) {
    *at = ref.next;
    free_ref(r, ref);
  }
  if (o.refs > 0) --o.refs;
  if (o.refs == 0 && o.type != object_type::free) free_object(r, index);
}

bool make_permanent_mutex(kernel_region& r, const std::string& key) {
  std::uint32_t index = 0;
  if (find_named_object(r, key, index)) return true;
  shared_object* o = allocate_object(r, object_type::mutex, key, index);
  if (!o) return false;
  // Signalled with no owner means free; the owner fields and recursion are already zero from
  // allocate_object.
  o->signaled = 1;
  o->refs = 1;  // no reference entry: no sweep of dead processes drops it
  return true;
}

void abandon_mutex(kernel_region& r, shared_object& mutex) {
  mutex.owner_pid = 0;
  mutex.owner_tid = 0;
  mutex.owner_start = 0;
  mutex.recursion = 0;
  mutex.abandoned = 1;
  mutex.signaled = 1;
  // Comes last, so that the waiters are woken to a mutex that already reads as free and abandoned.
  wake_waiters(r, mutex.wait_head);
}

bool abandon_if_owner_dead(kernel_region& r, shared_object& mutex) {
  if (mutex.owner_tid == 0) return false;
  // Only the death of a whole process is judged here; a thread of this process that ends abandons
  // its mutexes through its thread_exit_duties.
  if (mutex.owner_pid == self_pid() && mutex.owner_start == self_start_ticks()) return false;
  if (process_alive(mutex.owner_pid, mutex.owner_start)) return false;
  abandon_mutex(r, mutex);
  return true;
}

}  // namespace plx::platform::detail
