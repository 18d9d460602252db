// Peer program of the setup-state tests, installed as the engine program of the setup folder: writes the
// command line it received (as wide characters) to "C:\engine-peer.txt", signals the event
// "Global\engine-peer-started", waits for "Global\engine-peer-exit" while that event exists, then exits with
// kEngineExitCode (3 when the file cannot be written).
#include <string>

#include "platform/windows.h"

namespace {

constexpr int kEngineExitCode = 0x0C0F;

}  // namespace

int wmain(int, wchar_t**) {
  const std::wstring command_line = GetCommandLineW();
  HANDLE file = CreateFileW(L"C:\\engine-peer.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const bool stored = WriteFile(file, command_line.data(), static_cast<DWORD>(command_line.size() * sizeof(wchar_t)),
                                &written, nullptr);
  CloseHandle(file);
  if (!stored) return 3;
  if (HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Global\\engine-peer-started")) {
    SetEvent(started);
    CloseHandle(started);
  }
  if (HANDLE exit = OpenEventW(SYNCHRONIZE, FALSE, L"Global\\engine-peer-exit")) {
    WaitForSingleObject(exit, INFINITE);
    CloseHandle(exit);
  }
  return kEngineExitCode;
}
