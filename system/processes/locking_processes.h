// Who holds a file open: the Restart Manager's list of the processes using a file, each with its image path
// when the process is still the one reported, and who_lock_my_file, which describes them for the log when
// the engine cannot replace or lock a file. The Restart Manager's entry points come from "RstrtMgr.dll",
// loaded on first need (once per process) and never unloaded.
//
// Failures throw plx::exceptions::error with the Restart Manager's result (126 when its module or an entry
// point is missing); who_lock_my_file reports them in its texts instead.
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/restart_manager.h"

namespace plx::systools {

struct LockingProcess {
  std::uint32_t process_id = 0;
  std::wstring application_name;
  std::wstring service_short_name;
  // Present only when the process could be opened and was created when the record says (not a reused id).
  std::optional<std::wstring> image_path;
};

// The Restart Manager's records of the processes using `path`.
std::vector<RM_PROCESS_INFO> QueryRestartManager(std::wstring_view path);
// The same processes, in the Restart Manager's order.
std::vector<LockingProcess> GetLockingProcesses(std::wstring_view path);
// One description per locking process, concatenated without separators; each is also sent to `log` (which
// must be set), and so is the text of a failure, after which what was collected is returned.
std::wstring who_lock_my_file(const std::function<void(const std::wstring&)>& log, std::wstring_view path);

namespace detail {
// GetLockingProcesses after the query: the records described one by one.
std::vector<LockingProcess> DescribeLockingProcesses(const std::vector<RM_PROCESS_INFO>& records);
}  // namespace detail

}  // namespace plx::systools
