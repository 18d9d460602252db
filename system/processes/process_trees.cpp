// Descendants of a process and termination of a process tree.
#include <set>

#include "framework/exceptions/exceptions.h"
#include "system/processes/processes.h"

namespace plx::systools {

namespace {

struct tree_entry {
  DWORD pid;
  DWORD parent;
  std::uint64_t created;  // 0 when the process could not be asked
};

std::uint64_t creation_time(DWORD pid) {
  process_handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return 0;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// A snapshot entry names its parent by id only; that id may have been reused since. The entry is the
// parent's child only when it was created after the parent (an unknown time cannot contradict it).
bool created_after(const tree_entry& child, std::uint64_t parent_created) {
  return child.created == 0 || parent_created == 0 || child.created >= parent_created;
}

}  // namespace

std::vector<DWORD> GetProcessDescendants(DWORD pid) {
  std::vector<tree_entry> remaining;
  ForEachProcess([&](const PROCESSENTRY32W& e) {
    remaining.push_back(tree_entry{e.th32ProcessID, e.th32ParentProcessID, 0});
  });
  for (tree_entry& e : remaining) e.created = creation_time(e.pid);
  std::vector<std::pair<DWORD, std::uint64_t>> ancestors = {{pid, creation_time(pid)}};
  std::vector<DWORD> result;
  for (;;) {
    std::vector<std::pair<DWORD, std::uint64_t>> found;
    for (auto it = remaining.begin(); it != remaining.end();) {
      bool child = false;
      for (const auto& [ancestor, created] : ancestors) {
        if (it->parent == ancestor && it->pid != ancestor && created_after(*it, created)) {
          child = true;
          break;
        }
      }
      if (child) {
        result.push_back(it->pid);
        found.emplace_back(it->pid, it->created);
        it = remaining.erase(it);
      } else {
        ++it;
      }
    }
    if (found.empty()) break;
    ancestors.insert(ancestors.end(), found.begin(), found.end());
  }
  return result;
}

void TerminateProcessTree(DWORD pid, UINT exit_code) {
  const std::vector<DWORD> descendants = GetProcessDescendants(pid);
  {
    process_handle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process) return;
    TerminateProcess(process.get(), exit_code);
  }
  for (DWORD child : descendants) {
    process_handle process(OpenProcess(PROCESS_TERMINATE, FALSE, child));
    if (process) TerminateProcess(process.get(), exit_code);
  }
}

}  // namespace plx::systools
