// Test peer: opens a file with the given access and share mode, reports "ready" (or the error) on stdout and
// keeps the handle until its stdin closes.
//   file_holder <windows path> <access hex> <share hex>
#include <unistd.h>

#include <cstdio>
#include <cwchar>

#include "platform/base/errors.h"
#include "platform/files/files.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const DWORD access = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 16));
  const DWORD share = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 16));
  HANDLE h = CreateFileW(argv[1], access, share, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("error %u\n", GetLastError());
    std::fflush(stdout);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  CloseHandle(h);
  return 0;
}
