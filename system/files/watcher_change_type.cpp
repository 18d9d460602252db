#include "system/files/watcher_change_type.h"

#include <stdexcept>

#include <fmt/format.h>

#include "platform/files/files.h"

namespace plx::files {

const char* WatcherChangeTypeName(WatcherChangeType kind) noexcept {
  switch (kind) {
    case WatcherChangeType::added: return "added";
    case WatcherChangeType::modified: return "modified";
    case WatcherChangeType::removed: return "removed";
    case WatcherChangeType::renamed: return "renamed";
  }
  return "<Unknown>";
}

WatcherChangeType ChangeTypeFromAction(DWORD action) {
  switch (action) {
    case FILE_ACTION_ADDED: return WatcherChangeType::added;
    case FILE_ACTION_MODIFIED: return WatcherChangeType::modified;
    case FILE_ACTION_REMOVED: return WatcherChangeType::removed;
    case FILE_ACTION_RENAMED_OLD_NAME:
    case FILE_ACTION_RENAMED_NEW_NAME: return WatcherChangeType::renamed;
    default: throw std::logic_error(fmt::format("Unknown file change action type {}", action));
  }
}

}  // namespace plx::files
