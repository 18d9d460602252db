// Test peer: opens a named mapping, checks the text the test left at its start and answers by writing
// "pong" at offset 64.
//   file_mapper <mapping name>
#include <cstdio>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/memory/file_mapping.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  HANDLE m = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, argv[1]);
  if (!m) return 10 + static_cast<int>(GetLastError());
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (!p) return 3;
  if (std::strcmp(p, "ping") != 0) return 4;
  std::memcpy(p + 64, "pong", 5);
  UnmapViewOfFile(p);
  CloseHandle(m);
  return 0;
}
