// Peer program: shutdown_level [<hex level>] — sets its own shutdown level (no flags) when given one, then
// exits with the level it reads back (0xFFFF when a call fails).
#include <cwchar>

#include "platform/processes/processes.h"

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && !SetProcessShutdownParameters(std::wcstoul(argv[1], nullptr, 16), 0)) return 0xFFFF;
  DWORD level = 0;
  DWORD flags = 0;
  if (!GetProcessShutdownParameters(&level, &flags)) return 0xFFFF;
  return static_cast<int>(level | (flags << 16));
}
