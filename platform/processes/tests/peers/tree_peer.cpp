// A program that starts a chain of copies of itself: "tree_peer <depth> <event> [<image>]" starts "<image>
// <depth-1> <event>" (its own image when none is named) and waits to be killed; at depth 0 it sets the named
// event and waits. When the event is set the whole chain exists.
#include <unistd.h>

#include <cwchar>
#include <string>

#include "platform/objects/objects.h"
#include "platform/processes/processes.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const long depth = std::wcstol(argv[1], nullptr, 10);
  if (depth > 0) {
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (argc > 3) std::wcsncpy(image, argv[3], MAX_PATH - 1), image[MAX_PATH - 1] = L'\0';
    else if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, image, &size)) return 3;
    std::wstring line = L"\"" + std::wstring(image) + L"\" " + std::to_wstring(depth - 1) + L" " + argv[2];
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 4;
  } else {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!ready || !SetEvent(ready)) return 5;
  }
  for (;;) ::pause();
}
