// Wait lists: which threads wait on which object, so that a change wakes only the threads waiting on the
// object that changed. A waiting thread claims a waiter slot of the region (its own futex word) for the
// length of one wait and links one block per object into the object's list (an objects[] entry, a process
// entry, or an unnamed object of its own process: any `std::uint32_t` head under the kernel lock). A thread
// that died while waiting leaves its slot behind; a claim that finds none free sweeps such slots.
//
// Thread safety: everything but sleep_on_waiter(), make_pending_wakes() and list_has_waiters() is called with
// the region's kernel_lock held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/objects/detail/kernel_region.h"
#include "platform/base/types.h"

namespace plx::platform::detail {

// A free waiter slot (index + 1) for the calling thread, or 0 when every slot is taken.
std::uint32_t claim_waiter(kernel_region& r);
// Gives a slot back; its blocks must be unlinked already.
void release_waiter(kernel_region& r, std::uint32_t waiter);

// Links block `slot` of the waiter into the list at `head`; `list` names the list's owner (shared_wait_block).
void link_wait_block(kernel_region& r, std::uint32_t waiter, std::uint32_t slot, std::uint32_t& head,
                     std::uint32_t list);
// Unlinks it again. A list of the region is found from the block; `own_head` is the head of a list of an
// unnamed object of this process.
void unlink_wait_block(kernel_region& r, std::uint32_t waiter, std::uint32_t slot, std::uint32_t* own_head);
// Moves the blocks of the list at `from` to the front of the list at `to`, owned by `list` (an unnamed object
// moved into the region; its slot's list may still hold blocks of threads that died waiting).
void move_wait_list(kernel_region& r, std::uint32_t& from, std::uint32_t& to, std::uint32_t list);

// The waiter's word as it is now; read before the lock is released, then passed to sleep_on_waiter(). Marks
// the waiter as one that may sleep, so that the next wake makes the futex call.
std::uint32_t prepare_sleep(kernel_region& r, std::uint32_t waiter);
// Sleeps until a wake reached the waiter after prepare_sleep() or the real-time timeout passes (negative:
// none). Called without the lock.
void sleep_on_waiter(kernel_region& r, std::uint32_t waiter, std::uint32_t seen, std::int64_t real_timeout_ns);

// Wakes every thread on the list; the futex calls wait for make_pending_wakes(), which the kernel lock's
// release makes.
void wake_waiters(kernel_region& r, std::uint32_t head);
void make_pending_wakes();
std::size_t count_waiters(kernel_region& r, std::uint32_t head);
// Whether any thread is linked into the list at `head`: callable without the lock, by a change made without it.
// A waiter links itself, then looks at its objects once more before it sleeps; a change made without the lock
// stores first and reads the head next, so that one of the two sees the other.
bool list_has_waiters(const std::uint32_t& head);

// Test hooks: how often a wait of the calling thread woke up from its sleep to look again, and how many
// threads wait on the object of a handle now (0 for an invalid handle).
std::uint64_t calling_thread_wakeups();
std::size_t threads_waiting_on(HANDLE handle);

}  // namespace plx::platform::detail
