// Test peer: the installer stub in front of the engine (release_run_test.cpp), installed as "stub.exe".
//   stub.exe [options...]
// Starts the program with the command line of the first line of C:\stub.txt. When the second line is
// "detach" it writes the program's process id to C:\stub.pid and ends at once; otherwise it waits and exits
// with the program's exit code.
#include <string>

#include "platform/processes/processes.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

int wmain(int, wchar_t**) {
  std::string text;
  const HANDLE plan = CreateFileW(L"C:\\stub.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (plan == INVALID_HANDLE_VALUE) return 89;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(plan, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(plan);
  const std::size_t end = text.find('\n');
  const std::string command = text.substr(0, end);
  const std::string mode = end == std::string::npos ? "" : text.substr(end + 1, text.find('\n', end + 1) - end - 1);
  std::wstring line = plx::platform::from_utf8(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return 90;
  }
  CloseHandle(process.hThread);
  if (mode == "detach") {
    const std::string id = std::to_string(process.dwProcessId);
    const HANDLE file = CreateFileW(L"C:\\stub.pid", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &written, nullptr);
    CloseHandle(file);
    CloseHandle(process.hProcess);
    return 0;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 91;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
