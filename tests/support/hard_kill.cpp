#include "tests/support/hard_kill.h"

#include <signal.h>

#include "platform/objects.h"
#include "platform/processes.h"

namespace plx::testing {

bool kill_hard(HANDLE process) {
  const DWORD pid = GetProcessId(process);
  if (pid == 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return false;
  return WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
}

}  // namespace plx::testing
