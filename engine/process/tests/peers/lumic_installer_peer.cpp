// Test peer: the next-generation installer that the hand-off downloads (release_run_test.cpp). Appends its
// command line and a line break to C:\lumic.log and exits with 7.
#include <string>

#include "platform/processes/processes.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

int wmain(int, wchar_t**) {
  const std::string text = plx::platform::to_utf8(GetCommandLineW()) + "\n";
  const HANDLE file =
      CreateFileW(L"C:\\lumic.log", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return 7;
}
