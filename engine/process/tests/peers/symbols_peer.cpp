// The engine at the end of a chain of installer stubs: reads its own command line into the run state, takes
// the start mode that "/mode" names, publishes the symbols and writes "%CMD_PARAMS%" as UTF-8 to
// "C:\cmd_params.txt". Exit code 0, or 5 when the file cannot be written.
#include <string>

#include "engine/process/mervik_process.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

int wmain(int, wchar_t**) {
  plx::mervik::MervikProcess process;
  process.state().ParseCommandLine(GetCommandLineW());
  const std::wstring* mode = process.state().GetCommandLine().FindOption(L"mode", 4);
  process.state().start_mode = mode ? std::stoi(*mode) : 2;
  process.ExpandSymbols({});
  const std::string text = plx::platform::to_utf8(process.state().mSymbols.table().at(L"%CMD_PARAMS%").value);
  const HANDLE file = CreateFileW(L"C:\\cmd_params.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 5;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return ok ? 0 : 5;
}
