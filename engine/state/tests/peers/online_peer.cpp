// A chain of installer stubs ending in the engine's question whether it runs for an online installer. The
// plan file "C:\plan.txt" holds one command line per line; the program started with "/level:k" starts the
// command line of line k + 1 and ends with its exit code, and the last one answers: exit code 1 when
// MervikState::IsOnlineInstaller holds in the start mode its "/mode" names, else 0.
#include <sstream>
#include <string>
#include <vector>

#include "engine/state/mervik_state.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

int wmain(int, wchar_t**) {
  const plx::mervik::CommandLine own(GetCommandLineW());
  const std::wstring* level = own.FindOption(L"level", 5);
  if (!level) return 2;
  std::vector<std::wstring> plan;
  const HANDLE file = CreateFileW(L"C:\\plan.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 5;
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) plan.push_back(plx::platform::from_utf8(line));
  const std::size_t next = std::stoul(*level) + 1;
  if (next < plan.size()) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, plan[next].data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 3;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 4;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
  }
  plx::mervik::MervikState state;
  state.ParseCommandLine(GetCommandLineW());
  const std::wstring* mode = own.FindOption(L"mode", 4);
  state.start_mode = mode ? std::stoi(*mode) : 2;
  return state.IsOnlineInstaller() ? 1 : 0;
}
