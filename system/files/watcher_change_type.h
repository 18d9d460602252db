// The kinds of change the directory watcher reports, their log names and the system's change actions they
// come from.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plx::files {

enum class WatcherChangeType : std::int32_t { added = 0, modified = 1, removed = 2, renamed = 3 };

// "added", "modified", "removed", "renamed", or "<Unknown>" for any other value.
const char* WatcherChangeTypeName(WatcherChangeType kind) noexcept;

// FILE_ACTION_* 1 to 5 to its kind (both rename records are "renamed"); std::logic_error
// "Unknown file change action type {}" for anything else.
WatcherChangeType ChangeTypeFromAction(DWORD action);

}  // namespace plx::files
