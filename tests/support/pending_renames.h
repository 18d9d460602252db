// The machine's pending file renames as tests read them: the entries of PendingFileRenameOperations (source,
// target, ...), through the system's registry functions.
//
// Threading: any thread.
#pragma once

#include <string>
#include <vector>

#include "system/registry/registry_functions.h"

namespace plx::testing {

// Empty when there are none.
inline std::vector<std::wstring> pending_renames() {
  std::vector<std::wstring> entries;
  registry::get_multi_string(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                             L"PendingFileRenameOperations", entries);
  return entries;
}

}  // namespace plx::testing
