// A small installer stub of a process chain: starts the rest of its command line as the next process,
// waits for it and ends with its exit code (3 when it cannot be started; 0 when there is nothing to start).
#include <string>

#include "platform/windows.h"

int wmain(int, wchar_t**) {
  std::wstring next = plx::platform::command_line_arguments();
  if (next.empty()) return 0;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, next.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 3;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 4;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
