// Fault injection at the machine's changes, for kill-anywhere tests. Every call that changes the machine (a file
// or folder created, written, renamed, linked or deleted, its attributes or times set; a registry key created
// or deleted, a value set or deleted) announces itself here right before the change:
// - DORAD_CHANGE_LOG=<host path> appends one line per change: the call, a tab, the path or key;
// - DORAD_CRASH_AT=K kills the process with SIGKILL right before its K-th change (that change is not logged);
//   with DORAD_CRASH_MATCH=TEXT only the changes whose log line ends with TEXT count, so that a kill point
//   stays put while other threads make changes of their own in a varying order;
// - DORAD_HOLD_MATCH=TEXT[|TEXT...] with DORAD_HOLD_EVENT=NAME holds the thread of every change whose log line
//   ends with one of the texts right before that change: it sets the machine's event "NAME-held" and waits for
//   "NAME-go" (both made by the test, auto-reset: one go releases one hold), so that a test looks at the
//   process at a known point and then lets it go on, or kills it there. Without both events nothing holds,
//   and a registry change never does: it comes inside the registry's write transaction, which a hold would
//   keep from every process of the machine.
// All are read once, from the process's Windows environment and else from its host environment.
//
// Thread safety: any thread; changes are numbered in the order their threads reach this point. A held thread
// holds no lock of this file, so other threads go on changing the machine.
#pragma once

#include <string_view>

namespace plx::platform::detail {

bool change_points_active();
void before_change(const char* call, std::wstring_view what);

// The same with the path computed only when changes are watched.
template <typename What>
void before_change_of(const char* call, What&& what) {
  if (change_points_active()) before_change(call, what());
}

}  // namespace plx::platform::detail
