// A program of the machine that tests start: reports what it received, or exits with a given code, or
// waits to be killed, depending on its first argument.
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>

#include "platform/files/detail/paths.h"
#include "platform/machine/environment/environment.h"
#include "platform/processes/processes.h"
#include "platform/base/wide.h"

namespace {

void line(const std::wstring& key, const std::wstring& value) {
  std::printf("%s=%s\n", plx::platform::to_utf8(key).c_str(), plx::platform::to_utf8(value).c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The mode is the first known word, so that unquoted program paths with spaces (which split into several
  // arguments) still reach it.
  int at = 1;
  while (at < argc && std::wcscmp(argv[at], L"report") && std::wcscmp(argv[at], L"exit") &&
         std::wcscmp(argv[at], L"touch") && std::wcscmp(argv[at], L"wait")) {
    ++at;
  }
  argv += at - 1;
  const std::wstring mode = at < argc ? argv[1] : L"";
  if (mode == L"report") {
    line(L"cmdline", GetCommandLineW());
    line(L"argc", std::to_wstring(argc - at + 1));
    line(L"arg0", argv[-(at - 1)]);
    for (int i = 1; i < argc - at + 1; ++i) line(L"arg" + std::to_wstring(i), argv[i]);
    line(L"cwd", plx::platform::detail::current_directory());
    line(L"pid", std::to_wstring(GetCurrentProcessId()));
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(GetCurrentProcess(), 0, image, &size)) line(L"image", image);
    LPWSTR block = GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) line(L"env", p);
    FreeEnvironmentStringsW(block);
    return 0;
  }
  argc -= at - 1;
  if (mode == L"exit" && argc > 2) return static_cast<int>(std::wcstoul(argv[2], nullptr, 16));
  if (mode == L"touch" && argc > 2) {
    std::ofstream(plx::platform::to_utf8(argv[2])) << "ran\n";
    return 0;
  }
  if (mode == L"wait") {
    for (;;) ::pause();
  }
  return 2;
}
