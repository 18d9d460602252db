#include "tests/support/hard_kill.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/objects/objects.h"
#include "platform/processes/processes.h"

namespace plx::testing {

namespace {

// The host's state letter of the process ('T' once stopped), or 0 when it is gone.
char host_state(DWORD pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

}  // namespace

bool kill_hard(HANDLE process) {
  const DWORD pid = GetProcessId(process);
  if (pid == 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return false;
  // Unbounded: the machine's time scale would shorten any bound, and a killed process does end.
  return WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
}

bool suspend_hard(HANDLE process) {
  const DWORD pid = GetProcessId(process);
  if (pid == 0 || ::kill(static_cast<pid_t>(pid), SIGSTOP) != 0) return false;
  // The signal stops the whole thread group; wait until the host says so.
  for (int i = 0; i < 60000; ++i) {
    const char state = host_state(pid);
    if (state == 'T' || state == 't') return true;
    if (state == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool resume_hard(HANDLE process) {
  const DWORD pid = GetProcessId(process);
  return pid != 0 && ::kill(static_cast<pid_t>(pid), SIGCONT) == 0;
}

}  // namespace plx::testing
