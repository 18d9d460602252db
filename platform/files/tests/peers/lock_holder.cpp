// Test peer: opens a file (all sharing), takes an exclusive lock over its first 4 GiB, reports "ready" (or the
// error) on stdout and keeps the lock until its stdin closes.
//   lock_holder <windows path>
#include <unistd.h>

#include <cstdio>

#include "platform/base/errors.h"
#include "platform/files/files.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  HANDLE h = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
  OVERLAPPED whole{};
  if (h == INVALID_HANDLE_VALUE || !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 0xFFFFFFFF, 0, &whole)) {
    std::printf("error %u\n", GetLastError());
    std::fflush(stdout);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  UnlockFileEx(h, 0, 0xFFFFFFFF, 0, &whole);
  CloseHandle(h);
  return 0;
}
