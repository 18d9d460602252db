// Fault injection at the machine's changes, for kill-anywhere tests. Every call that changes the machine (a file
// or folder created, written, renamed, linked or deleted, its attributes or times set; a registry key created
// or deleted, a value set or deleted) announces itself here right before the change:
// - DORAD_CHANGE_LOG=<host path> appends one line per change: the call, a tab, the path or key;
// - DORAD_CRASH_AT=K kills the process with SIGKILL right before its K-th change (that change is not logged);
//   with DORAD_CRASH_MATCH=TEXT only the changes whose log line ends with TEXT count, so that a kill point
//   stays put while other threads make changes of their own in a varying order.
// Both are read once, from the process's Windows environment and else from its host environment.
//
// Thread safety: any thread; changes are numbered in the order their threads reach this point.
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
