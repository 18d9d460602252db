// Test peer: calls one export of a library the way the run-DLL tool does.
//   acs_caller <library path>,<export name>
// Exit codes: 0 called, 2 bad command line, 3 library not loaded, 4 no such export.
#include <string>

#include "platform/base/wide.h"
#include "platform/windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const std::wstring target = argv[1];
  const std::size_t comma = target.rfind(L',');
  if (comma == std::wstring::npos) return 2;
  const HMODULE library = LoadLibraryW(target.substr(0, comma).c_str());
  if (!library) return 3;
  using Entry = void(WINAPI*)(HWND, HINSTANCE, LPSTR, int);
  const std::string name = plx::platform::to_utf8(target.substr(comma + 1));
  const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(library, name.c_str())));
  if (!entry) return 4;
  char command_line[] = "";
  entry(nullptr, library, command_line, 1);
  return 0;
}
