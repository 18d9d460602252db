// The module's exit actions: one lock-free list per module of nodes ordered at run time by longevity. A run
// takes the node of highest longevity (the most recently registered among equals), unlinks it, runs it and
// deletes it, until the list is empty or the next longevity is below the run's threshold.
//
// Runs start from the host's exit callbacks (longevities of 200000 and more are announced to the host, one
// callback per distinct longevity, priority = longevity - 200000), from `on_dorad_dll_unload` (down to
// 100000), from the module's detach (everything) and from the module's runtime exit (everything).
//
// Thread safety: registration from any thread at any time, also during a run; one run at a time is expected,
// though a run may start another from inside an action (a node is unlinked before it runs, so it never runs
// twice).
#pragma once

#include <atomic>
#include <memory>

#include "base/lifetime/at_exit_action_node.h"
#include "platform/base/types.h"

namespace plx::lifetime::impl {

// Longevities at or above this are announced to the host program.
inline constexpr unsigned host_announced_longevity = 200000;
// `on_dorad_dll_unload` runs every action at or above this.
inline constexpr unsigned dll_unload_longevity = 100000;

// Set when any run of exit actions begins.
extern std::atomic<bool> exit_actions_started;
// Set by the module's runtime exit before it runs the remaining actions; threads must not start after it.
extern std::atomic<bool> runtime_exit_started;

// Manual-reset event, signalled once a run of exit actions began (created signalled when one already did).
// Throws error "Cannot create event" with the last error when it cannot be created.
HANDLE get_exit_event();

// RtlDllShutdownInProgress of the system, false where the system has none.
bool is_dll_shutdown_in_progress();

class at_exit_actions {
 public:
  // Takes ownership of the node and pushes it on the module's exit list; never loses the node.
  static void register_action(std::unique_ptr<at_exit_action_node_base> node);
  // Runs every action of longevity >= threshold, highest first. An action that throws is reported and counts
  // as done. Throws only when the exit event cannot be created (nothing runs then).
  static void run_actions_down_to(unsigned threshold);
  // First call only: hooks the module's runtime exit and its detach.
  static void register_to_c_atexit();
  // Registers a host exit callback for longevity L; false when the host did not take it.
  static bool announce_longevity(unsigned longevity);
  // The host exit callback: runs the largest longevity group not yet run by the host.
  static void run_next_longevity_group();
};

// The base address of this module (the module holding this code).
HMODULE this_module();

}  // namespace plx::lifetime::impl
