// Stand-in for the shutdown blocker: blocker_peer <engine pid> <title> <reason>. Records its command line and
// session in "C:\blockers\<own pid>.txt", counts itself on the semaphore "Global\blocker-recorded" when a
// test made one, then waits until it is terminated or the engine process ends (exit code 0), as the real
// blocker waits. Exit code 3 when it cannot record, 4 when the engine process cannot be opened. A test that
// made "C:\blocker-hang.<session>" has the blocker of that session hang, once recorded, until it is terminated.
#include <cwchar>
#include <string>

#include "platform/machine/sessions/sessions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

int wmain(int argc, wchar_t** argv) {
  DWORD session = 0xFFFFFFFF;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  const std::string record = "cmdline=" + plx::platform::to_utf8(GetCommandLineW()) + "\nsession=" +
                             std::to_string(session) + "\n";
  CreateDirectoryW(L"C:\\blockers", nullptr);
  const std::wstring path = L"C:\\blockers\\" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
  if (const HANDLE recorded = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, L"Global\\blocker-recorded")) {
    ReleaseSemaphore(recorded, 1, nullptr);
    CloseHandle(recorded);
  }
  const std::wstring hang = L"C:\\blocker-hang." + std::to_wstring(session);
  if (GetFileAttributesW(hang.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(INFINITE);
  if (argc < 2) return 4;
  const HANDLE engine = OpenProcess(SYNCHRONIZE, FALSE, std::wcstoul(argv[1], nullptr, 10));
  if (!engine) return 4;
  WaitForSingleObject(engine, INFINITE);
  CloseHandle(engine);
  return 0;
}
