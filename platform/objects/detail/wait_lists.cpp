#include "platform/objects/detail/wait_lists.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>

namespace plx::platform::detail {

namespace {

// Counts wake-ups for the test hook; trivially destructible so that waits at thread exit still count.
thread_local std::uint64_t t_wakeups = 0;

shared_wait_block& block_at(kernel_region& r, std::uint32_t id) {
  return r.waiters[(id - 1) / k_waiter_blocks].blocks[(id - 1) % k_waiter_blocks];
}

// A list's head is read without the lock by an event's lock-free set (list_has_waiters).
void set_head(std::uint32_t& head, std::uint32_t id) {
  std::atomic_ref<std::uint32_t>(head).store(id, std::memory_order_seq_cst);
}

std::uint32_t block_id(std::uint32_t waiter, std::uint32_t slot) {
  return (waiter - 1) * static_cast<std::uint32_t>(k_waiter_blocks) + slot + 1;
}

std::uint32_t* head_of_list(kernel_region& r, std::uint32_t list) {
  if (list == 0) return nullptr;  // an unnamed object of the (dead) waiter's own process
  if (list & k_process_list) {
    const std::uint32_t i = list & ~k_process_list;
    return i < k_max_processes ? &r.processes[i].wait_head : nullptr;
  }
  return list <= k_max_objects ? &r.objects[list - 1].wait_head : nullptr;
}

void unlink(kernel_region& r, std::uint32_t id, std::uint32_t* own_head) {
  shared_wait_block& b = block_at(r, id);
  if (!b.reserved) return;  // never linked
  std::uint32_t* head = b.list ? head_of_list(r, b.list) : own_head;
  if (b.prev) {
    block_at(r, b.prev).next = b.next;
  } else if (head && *head == id) {
    set_head(*head, b.next);
  }
  if (b.next) block_at(r, b.next).prev = b.prev;
  std::memset(&b, 0, sizeof(b));
}

// Frees the slots of threads whose process ended while they waited.
void sweep_dead_waiters(kernel_region& r) {
  for (std::uint32_t w = 1; w <= r.waiters_used; ++w) {
    shared_waiter& s = r.waiters[w - 1];
    if (!s.used || process_alive(s.pid, s.start_ticks)) continue;
    for (std::uint32_t i = 0; i < k_waiter_blocks; ++i) {
      unlink(r, block_id(w, i), nullptr);
    }
    release_waiter(r, w);
  }
}

}  // namespace

std::uint32_t claim_waiter(kernel_region& r) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const std::uint32_t w = take_slot(r.waiters, r.free_waiter, r.waiters_used)) {
      shared_waiter& s = r.waiters[w - 1];
      s.used = 1;
      s.next = 0;
      s.sleeping = 0;
      s.pid = self_pid();
      s.tid = self_tid();
      s.start_ticks = self_start_ticks();
      return w;
    }
    sweep_dead_waiters(r);
  }
  return 0;
}

void release_waiter(kernel_region& r, std::uint32_t waiter) {
  shared_waiter& s = r.waiters[waiter - 1];
  s.used = 0;
  s.sleeping = 0;
  s.pid = 0;
  s.next = r.free_waiter;
  r.free_waiter = waiter;
}

void link_wait_block(kernel_region& r, std::uint32_t waiter, std::uint32_t slot, std::uint32_t& head,
                     std::uint32_t list) {
  const std::uint32_t id = block_id(waiter, slot);
  shared_wait_block& b = block_at(r, id);
  b.prev = 0;
  b.next = head;
  b.list = list;
  b.reserved = 1;  // linked
  if (head) block_at(r, head).prev = id;
  set_head(head, id);
}

void unlink_wait_block(kernel_region& r, std::uint32_t waiter, std::uint32_t slot, std::uint32_t* own_head) {
  unlink(r, block_id(waiter, slot), own_head);
}

void move_wait_list(kernel_region& r, std::uint32_t& from, std::uint32_t& to, std::uint32_t list) {
  if (!from) return;
  std::uint32_t last = from;
  for (std::uint32_t id = from; id; id = block_at(r, id).next) {
    block_at(r, id).list = list;
    last = id;
  }
  block_at(r, last).next = to;
  if (to) block_at(r, to).prev = last;
  set_head(to, from);
  set_head(from, 0);
}

std::uint32_t prepare_sleep(kernel_region& r, std::uint32_t waiter) {
  shared_waiter& s = r.waiters[waiter - 1];
  s.sleeping = 1;
  return load_word(s.word);
}

void sleep_on_waiter(kernel_region& r, std::uint32_t waiter, std::uint32_t seen, std::int64_t real_timeout_ns) {
  wait_for_change(r.waiters[waiter - 1].word, seen, real_timeout_ns);
  ++t_wakeups;
}

namespace {

void futex_wake(std::uint32_t& word) { ::syscall(SYS_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0); }

// Futex calls of wakes made under the kernel lock, made once it is released: a woken thread's first step is to
// take that lock, and finding it still held would cost it another sleep and the waker another call. The
// words were bumped under the lock, so a waiter not yet asleep does not fall asleep; a slot given up and
// taken again meanwhile at most sees one spurious wake, after which its wait looks again. Trivially
// destructible, for waits at thread exit.
struct pending_wakes {
  std::uint32_t* words[64];  // more wakes under one lock are made at once
  std::size_t size;
};
thread_local pending_wakes t_pending{};

}  // namespace

void wake_waiters(kernel_region& r, std::uint32_t head) {
  for (std::uint32_t id = head; id; id = block_at(r, id).next) {
    shared_waiter& s = r.waiters[(id - 1) / k_waiter_blocks];
    std::atomic_ref<std::uint32_t>(s.word).fetch_add(1, std::memory_order_acq_rel);
    if (s.sleeping) {
      s.sleeping = 0;
      if (t_pending.size < std::size(t_pending.words)) {
        t_pending.words[t_pending.size++] = &s.word;
      } else {
        futex_wake(s.word);
      }
    }
  }
}

void make_pending_wakes() {
  for (std::size_t i = 0; i < t_pending.size; ++i) futex_wake(*t_pending.words[i]);
  t_pending.size = 0;
}

bool list_has_waiters(const std::uint32_t& head) {
  return std::atomic_ref<const std::uint32_t>(head).load(std::memory_order_seq_cst) != 0;
}

std::size_t count_waiters(kernel_region& r, std::uint32_t head) {
  std::size_t n = 0;
  for (std::uint32_t id = head; id; id = block_at(r, id).next) ++n;
  return n;
}

std::uint64_t calling_thread_wakeups() { return t_wakeups; }

}  // namespace plx::platform::detail
