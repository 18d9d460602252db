// A debugger of the machine as tests start it: attaches to a process, says so and detaches when told.
//   debugger_peer <pid> <attached event> <detach event>
// Exit code: the error of DebugActiveProcess when the attach fails; 0 after a detach; 1000 + the error when
// the detach fails; 2 for missing arguments or events.
#include <cwchar>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/debuggers.h"
#include "platform/processes/processes.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const auto pid = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
  HANDLE attached = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE detach = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!attached || !detach) return 2;
  if (!DebugActiveProcess(pid)) return static_cast<int>(GetLastError());
  SetEvent(attached);
  WaitForSingleObject(detach, INFINITE);
  if (!DebugActiveProcessStop(pid)) return 1000 + static_cast<int>(GetLastError());
  return 0;
}
