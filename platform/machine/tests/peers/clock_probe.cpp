// Peer program: clock_probe — prints "<GetSystemTimeAsFileTime> <GetTickCount64>" as this process of the
// machine reads them.
#include <cstdio>

#include "platform/machine/time/time.h"

int wmain(int, wchar_t**) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const unsigned long long wall = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  std::printf("%llu %llu\n", wall, static_cast<unsigned long long>(GetTickCount64()));
  return 0;
}
