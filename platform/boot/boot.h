// A restart of the simulated machine, as the restart tool performs it. The boot runs what Windows' session
// manager runs before anything else starts: the boot-execute programs (the "BootExecute" list of the
// Session Manager key, native programs in System32), then the file operations pending for the next boot, in
// the order they were recorded; then volatile registry keys and every kernel object are gone and a new boot id
// begins, from the boot configuration store's next entry (its one-time sequence first) and in that entry's
// Safe Mode. Nothing on the host is restarted.
//
// Thread safety: call with no other platform work going on in this process; the machine's other processes
// should have ended (their kernel state is dropped).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::platform {

struct restart_report {
  std::vector<std::wstring> boot_execute;  // "name args => exit code" or "name args => error N"
  std::vector<std::wstring> renames;       // "\??\from -> \??\to" or "\??\path deleted", with " failed: N"
  bool ok = true;                          // every operation succeeded
};

restart_report restart_machine();

}  // namespace plx::platform
