// The suite's dump tool as the crash guard's tests need it ("Dumvor.exe"): it appends each argument it
// received (split by the Windows rules) as a line of "dumvor.runs" beside itself, then exits with the first
// number of "dumvor.plan" beside itself (0 without a plan); with 0 it first writes a dump of the process of
// --pid to --dump_file, as the tool does.
#include <cstdlib>
#include <string>

#include "platform/base/wide.h"
#include "platform/processes/dbghelp.h"
#include "platform/windows.h"

int wmain(int, wchar_t**) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  folder = folder.substr(0, folder.find_last_of(L'\\'));
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring runs;
  DWORD pid = 0;
  std::wstring dump_file;
  for (int i = 1; i < count; ++i) {
    // Line breaks inside an argument are written as <CR> and <LF>, so that one line is one argument.
    for (const wchar_t* c = arguments[i]; *c; ++c) {
      runs += *c == L'\r' ? std::wstring(L"<CR>") : *c == L'\n' ? std::wstring(L"<LF>") : std::wstring(1, *c);
    }
    runs += L"\n";
    if (i + 1 < count && std::wstring(arguments[i]) == L"--pid") pid = std::stoul(arguments[i + 1]);
    if (i + 1 < count && std::wstring(arguments[i]) == L"--dump_file") dump_file = arguments[i + 1];
  }
  LocalFree(arguments);
  runs += L"--end--\n";
  HANDLE record = CreateFileW((folder + L"\\dumvor.runs").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
  const std::string utf8 = plx::platform::to_utf8(runs);
  DWORD written = 0;
  WriteFile(record, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(record);

  DWORD exit_code = 0;
  HANDLE plan = CreateFileW((folder + L"\\dumvor.plan").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (plan != INVALID_HANDLE_VALUE) {
    char text[32] = {};
    DWORD read = 0;
    ReadFile(plan, text, sizeof text - 1, &read, nullptr);
    CloseHandle(plan);
    exit_code = static_cast<DWORD>(std::strtoul(text, nullptr, 10));
  }
  if (exit_code == 0 && !dump_file.empty()) {
    HANDLE process = OpenProcess(MAXIMUM_ALLOWED, FALSE, pid);
    HANDLE file = CreateFileW(dump_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (!process || file == INVALID_HANDLE_VALUE || !MiniDumpWriteDump(process, pid, file, 0, nullptr, nullptr, nullptr)) {
      exit_code = 6;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (process) CloseHandle(process);
  }
  return static_cast<int>(exit_code);
}
