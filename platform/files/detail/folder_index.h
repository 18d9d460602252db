// Case-insensitive lookup of a name in a host folder, with the answer a scan of the folder comparing names with
// iequals gives, but without a scan per lookup in large folders.
//
// Each process indexes the upper-cased names of the large folders it looks names up in (the most recently used
// ones, up to a bound) and keeps each index exact with one inotify watch. The inotify queue is drained before
// every use of an index: a change that any process's call made has been queued when that call returned, so the
// index answers for every change completed before the lookup began. A queue overflow, or a folder deleted,
// moved or replaced, drops the affected indexes; where inotify cannot be had, lookups scan. Names that fold to the
// same upper case (possible in a case-sensitive folder) are answered by the scan, which picks one as before.
//
// Thread safety: every function may be called from any thread. A forked child starts without indexes (the
// inherited inotify descriptor belongs to the parent's instance and is closed in the child).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plx::platform::detail {

// Which folder a path named when the caller looked at it (stat's st_dev and st_ino): an index serves only the
// folder it was built from, so a folder replaced under the same path is never answered from the old one's index.
struct folder_identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Finds the entry of `dir` whose name equals `name` ignoring case ("." and ".." excepted) and stores its name as
// it is on the host in `found`; false when there is none.
bool find_case_insensitive(const std::filesystem::path& dir, const folder_identity& identity, std::wstring_view name,
                           std::string& found);

// For tests: how many folders are indexed now, and how many lookups an index has answered so far.
struct folder_index_statistics {
  std::size_t indexed_folders = 0;
  std::uint64_t index_answers = 0;
};
folder_index_statistics folder_index_stats();

// For tests: off drops every index and makes every lookup scan, as when inotify cannot be had; on again allows
// new indexes.
void set_folder_index_enabled(bool enabled);

// For tests: called (on the looking-up thread, without a lock held) after a folder has been read for its index
// and before the changes queued meanwhile are applied to what the read saw; nullptr for none.
void set_folder_index_read_hook(void (*hook)());

}  // namespace plx::platform::detail
