/*
 * Keeps the machine-wide table of open files, in the shared kernel region, that decides sharing
 * conflicts and when a deleted file really goes away. An open claims an entry keyed by device and
 * inode, and its close releases it by id; an id of 0 marks a free slot. Deletion is a bit on the
 * entries, passed on at release until the last one is gone. The exported functions that touch the
 * table take the kernel lock themselves, while the helpers expect it held.
 */
#include "platform/detail/file_share.h"

#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace plx::platform::detail {

namespace {

constexpr std::uint32_t k_delete_pending = 1;

constexpr ACCESS_MASK k_read = FILE_READ_DATA | FILE_EXECUTE;
constexpr ACCESS_MASK k_write = FILE_WRITE_DATA | FILE_APPEND_DATA;

// An entry is stale when its process is gone or is recorded as exited. Pid and start ticks are
// compared together, so a reused pid does not keep a dead process's entry alive. This process's
// own entries are never stale.
bool stale(kernel_region& r, const shared_open_file& e) {
  if (e.pid == self_pid() && e.start_ticks == self_start_ticks()) return false;
  if (!process_alive(e.pid, e.start_ticks)) return true;
  for (const auto& p : r.processes) {
    if (p.pid == e.pid && p.start_ticks == e.start_ticks && p.state == process_state::exited) return true;
  }
  return false;
}

// Sharing is tested both ways: the new access against the old share mode, then the old access
// against the new one. If a file is open for reading with FILE_SHARE_READ, a new open for writing
// conflicts whatever it shares. Opens without read, write, execute or DELETE access, such as
// attribute queries, conflict with nothing.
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

// Walks the live entries of `key`, freeing the stale ones on the way.
template <typename F>
void for_each_open(kernel_region& r, file_key key, F&& f) {
  for (auto& e : r.open_files) {
    if (e.id == 0 || e.dev != key.dev || e.ino != key.ino) continue;
    if (stale(r, e)) {
      std::memset(&e, 0, sizeof(e));
      continue;
    }
    f(e);
  }
}

DWORD check_locked(kernel_region& r, file_key key, ACCESS_MASK access, DWORD share) {
  DWORD rc = ERROR_SUCCESS;
  for_each_open(r, key, [&](shared_open_file& e) {
    // A pending deletion outranks a sharing violation, even one found earlier in the walk, and
    // refuses attribute-only opens too.
    if (e.reserved & k_delete_pending) {
      rc = ERROR_ACCESS_DENIED;
    } else if (rc == ERROR_SUCCESS && conflicts(e, access, share)) {
      rc = ERROR_SHARING_VIOLATION;
    }
  });
  return rc;
}

}  // namespace

// The check and the claim share one lock, so two processes cannot both pass the check and then
// take conflicting entries. `id` is written only on success.
DWORD claim_share(kernel_mapping& k, file_key key, ACCESS_MASK access, DWORD share, std::uint64_t& id) {
  kernel_lock lock(k);
  kernel_region& r = lock.region();
  const DWORD rc = check_locked(r, key, access, share);
  if (rc != ERROR_SUCCESS) return rc;
  shared_open_file* slot = nullptr;
  for (auto& e : r.open_files) {
    if (e.id == 0) {
      slot = &e;
      break;
    }
  }
  if (!slot) {
    // Table full: sweep every stale entry once before giving up.
    for (auto& e : r.open_files) {
      if (e.id != 0 && stale(r, e)) std::memset(&e, 0, sizeof(e));
      if (e.id == 0 && !slot) slot = &e;
    }
  }
  if (!slot) return ERROR_TOO_MANY_OPEN_FILES;
  slot->id = r.next_id++;
  slot->dev = key.dev;
  slot->ino = key.ino;
  slot->pid = self_pid();
  slot->start_ticks = self_start_ticks();
  slot->access = access;
  slot->share = share;
  slot->reserved = 0;
  id = slot->id;
  return ERROR_SUCCESS;
}

// Returns true when the file is to be deleted now. If A closes with delete_on_close while B has
// the file open, B's entry gets the bit and A gets false; B's later close finds the bit and gets
// true.
bool release_share(kernel_mapping& k, std::uint64_t id, bool delete_on_close) {
  // With id 0 there is no entry to consult, so the caller's own wish decides.
  if (!id) return delete_on_close;
  kernel_lock lock(k);
  kernel_region& r = lock.region();
  for (auto& e : r.open_files) {
    if (e.id != id) continue;
    const bool pending = delete_on_close || (e.reserved & k_delete_pending);
    // The key is copied out because the next line wipes the entry.
    const file_key key{e.dev, e.ino};
    std::memset(&e, 0, sizeof(e));
    if (!pending) return false;
    bool others = false;
    for_each_open(r, key, [&](shared_open_file& other) {
      other.reserved |= k_delete_pending;
      others = true;
    });
    return !others;
  }
  return delete_on_close;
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
  // DELETE access with full sharing means that only an existing open lacking FILE_SHARE_DELETE, or
  // a deletion already pending, can refuse. The check finishes before any entry is marked, so a
  // refusal changes nothing.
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

// Build 17763 of version 10 is the first to qualify; 10 with build 17134 does not, and a major
// version above 10 does with any build.
bool posix_delete_by_default() {
  const machine_profile& p = current_machine().profile();
  return p.major_version > 10 || (p.major_version == 10 && p.build_number >= 17763);
}

// Changes the bit of this one entry only, so clearing it does not undo marks on other opens of the
// file. An unknown id is ignored.
void set_delete_pending(kernel_mapping& k, std::uint64_t id, bool pending) {
  kernel_lock lock(k);
  for (auto& e : lock.region().open_files) {
    if (e.id == id) {
      e.reserved = pending ? (e.reserved | k_delete_pending) : (e.reserved & ~k_delete_pending);
      return;
    }
  }
}

// Passing 0 as `except` leaves no open out, since live entries have nonzero ids.
bool file_in_use(kernel_mapping& k, file_key key, std::uint64_t except) {
  kernel_lock lock(k);
  bool used = false;
  for_each_open(lock.region(), key, [&](shared_open_file& e) { used = used || e.id != except; });
  return used;
}

// Each process is listed once, however many times it has the file open.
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
