#include "platform/files/detail/file_share.h"

#include <bit>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

namespace {

constexpr std::uint32_t k_delete_pending = 1;

constexpr ACCESS_MASK k_read = FILE_READ_DATA | FILE_EXECUTE;
constexpr ACCESS_MASK k_write = FILE_WRITE_DATA | FILE_APPEND_DATA;

bool stale(kernel_region& r, const shared_open_file& e) {
  if (e.pid == self_pid() && e.start_ticks == self_start_ticks()) return false;
  if (!process_alive(e.pid, e.start_ticks)) return true;
  for (const auto& p : r.processes) {
    if (p.pid == e.pid && p.start_ticks == e.start_ticks && p.state == process_state::exited) return true;
  }
  return false;
}

bool conflicts(const shared_open_file& e, ACCESS_MASK access, DWORD share) {
  const bool e_data = e.access & (k_read | k_write | DELETE);
  const bool n_data = access & (k_read | k_write | DELETE);
  if (!e_data || !n_data) return false;
  if ((access & k_read) && !(e.share & FILE_SHARE_READ)) return true;
  if ((access & k_write) && !(e.share & FILE_SHARE_WRITE)) return true;
  if ((access & DELETE) && !(e.share & FILE_SHARE_DELETE)) return true;
  if ((e.access & k_read) && !(share & FILE_SHARE_READ)) return true;
  if ((e.access & k_write) && !(share & FILE_SHARE_WRITE)) return true;
  if ((e.access & DELETE) && !(share & FILE_SHARE_DELETE)) return true;
  return false;
}

static_assert((k_max_open_files & (k_max_open_files - 1)) == 0 && (k_open_file_buckets & (k_open_file_buckets - 1)) == 0);
constexpr std::uint64_t k_slot_bits = std::countr_zero(k_max_open_files);

std::uint32_t& bucket(kernel_region& r, file_key key) {
  const std::uint64_t h = (key.ino * 0x9E3779B97F4A7C15ull) ^ (key.dev * 0xC2B2AE3D27D4EB4Full);
  return r.open_file_buckets[(h >> 32) & (k_open_file_buckets - 1)];
}

// Clears the entry at `index` and puts it on the free list; the caller has unlinked it from its bucket.
void free_entry(kernel_region& r, std::uint32_t index) {
  shared_open_file& e = r.open_files[index];
  std::memset(&e, 0, sizeof(e));
  e.next = r.free_open_file;
  r.free_open_file = index + 1;
}

// Walks the chain from `link`: entries that `match` and belong to a process that is gone are freed, the live
// ones that match are passed to `f`.
template <typename M, typename F>
void walk_chain(kernel_region& r, std::uint32_t* link, M&& match, F&& f) {
  while (*link) {
    const std::uint32_t index = *link - 1;
    shared_open_file& e = r.open_files[index];
    if (match(e)) {
      if (stale(r, e)) {
        *link = e.next;
        free_entry(r, index);
        continue;
      }
      f(e);
    }
    link = &e.next;
  }
}

// Walks the live entries of `key` in the order they were opened, freeing the stale ones on the way.
template <typename F>
void for_each_open(kernel_region& r, file_key key, F&& f) {
  walk_chain(r, &bucket(r, key), [&](const shared_open_file& e) { return e.dev == key.dev && e.ino == key.ino; }, f);
}

// The live entry of an open, found through the slot its id carries; null when it is gone.
shared_open_file* entry_of(kernel_region& r, std::uint64_t id) {
  shared_open_file& e = r.open_files[id & (k_max_open_files - 1)];
  return id != 0 && e.id == id ? &e : nullptr;
}

void unlink_and_free(kernel_region& r, std::uint32_t index) {
  const shared_open_file& e = r.open_files[index];
  for (std::uint32_t* link = &bucket(r, file_key{e.dev, e.ino}); *link; link = &r.open_files[*link - 1].next) {
    if (*link == index + 1) {
      *link = e.next;
      break;
    }
  }
  free_entry(r, index);
}

// Frees the entries of every process that is gone, once the table is full.
void sweep_stale(kernel_region& r) {
  for (std::uint32_t& head : r.open_file_buckets) {
    walk_chain(r, &head, [](const shared_open_file&) { return true; }, [](shared_open_file&) {});
  }
}

DWORD check_locked(kernel_region& r, file_key key, ACCESS_MASK access, DWORD share) {
  DWORD rc = ERROR_SUCCESS;
  for_each_open(r, key, [&](shared_open_file& e) {
    if (e.reserved & k_delete_pending) {
      rc = ERROR_ACCESS_DENIED;
    } else if (rc == ERROR_SUCCESS && conflicts(e, access, share)) {
      rc = ERROR_SHARING_VIOLATION;
    }
  });
  return rc;
}

}  // namespace

DWORD claim_share(kernel_mapping& k, file_key key, ACCESS_MASK access, DWORD share, std::uint64_t& id) {
  kernel_lock lock(k);
  kernel_region& r = lock.region();
  const DWORD rc = check_locked(r, key, access, share);
  if (rc != ERROR_SUCCESS) return rc;
  std::uint32_t slot = take_slot(r.open_files, r.free_open_file, r.open_files_used);
  if (!slot) {
    sweep_stale(r);
    slot = take_slot(r.open_files, r.free_open_file, r.open_files_used);
  }
  if (!slot) return ERROR_TOO_MANY_OPEN_FILES;
  shared_open_file& e = r.open_files[slot - 1];
  e.id = (r.next_id++ << k_slot_bits) | (slot - 1);
  e.dev = key.dev;
  e.ino = key.ino;
  e.pid = self_pid();
  e.start_ticks = self_start_ticks();
  e.access = access;
  e.share = share;
  e.reserved = 0;
  e.next = 0;
  // Appended, so that a bucket keeps its file's opens in the order they were made.
  std::uint32_t* link = &bucket(r, key);
  while (*link) link = &r.open_files[*link - 1].next;
  *link = slot;
  id = e.id;
  return ERROR_SUCCESS;
}

bool release_share(kernel_mapping& k, std::uint64_t id, bool delete_on_close) {
  if (!id) return delete_on_close;
  kernel_lock lock(k);
  kernel_region& r = lock.region();
  shared_open_file* e = entry_of(r, id);
  if (!e) return delete_on_close;
  const bool pending = delete_on_close || (e->reserved & k_delete_pending);
  const file_key key{e->dev, e->ino};
  unlink_and_free(r, static_cast<std::uint32_t>(e - r.open_files));
  if (!pending) return false;
  bool others = false;
  for_each_open(r, key, [&](shared_open_file& other) {
    other.reserved |= k_delete_pending;
    others = true;
  });
  return !others;
}

DWORD check_share(kernel_mapping& k, file_key key, ACCESS_MASK access, DWORD share) {
  kernel_lock lock(k);
  return check_locked(lock.region(), key, access, share);
}

DWORD mark_opens_for_deletion(kernel_mapping& k, file_key key, bool& marked) {
  constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  kernel_lock lock(k);
  kernel_region& r = lock.region();
  marked = false;
  const DWORD rc = check_locked(r, key, DELETE, k_share_all);
  if (rc != ERROR_SUCCESS) return rc;
  for_each_open(r, key, [&](shared_open_file& e) {
    e.reserved |= k_delete_pending;
    marked = true;
  });
  return ERROR_SUCCESS;
}

bool delete_pending(kernel_mapping& k, file_key key) {
  kernel_lock lock(k);
  bool pending = false;
  for_each_open(lock.region(), key, [&](shared_open_file& e) { pending = pending || (e.reserved & k_delete_pending); });
  return pending;
}

bool posix_delete_by_default() {
  const machine_profile& p = current_machine().profile();
  return p.major_version > 10 || (p.major_version == 10 && p.build_number >= 17763);
}

void set_delete_pending(kernel_mapping& k, std::uint64_t id, bool pending) {
  kernel_lock lock(k);
  if (shared_open_file* e = entry_of(lock.region(), id)) {
    e->reserved = pending ? (e->reserved | k_delete_pending) : (e->reserved & ~k_delete_pending);
  }
}

bool file_in_use(kernel_mapping& k, file_key key, std::uint64_t except) {
  kernel_lock lock(k);
  bool used = false;
  for_each_open(lock.region(), key, [&](shared_open_file& e) { used = used || e.id != except; });
  return used;
}

std::vector<file_user> file_users(kernel_mapping& k, file_key key) {
  kernel_lock lock(k);
  std::vector<file_user> users;
  for_each_open(lock.region(), key, [&](shared_open_file& e) {
    const file_user user{e.pid, e.start_ticks};
    for (const file_user& known : users) {
      if (known == user) return;
    }
    users.push_back(user);
  });
  return users;
}

}  // namespace plx::platform::detail
