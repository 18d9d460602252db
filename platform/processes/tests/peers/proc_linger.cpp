// Peer program: proc_linger <marker path> — returns 5, and while the process ends (after the machine has
// recorded its exit) writes the marker and lingers half a second, as a program with slow clean-up does.
#include <unistd.h>

#include <string>

#include "platform/windows.h"

namespace {

std::wstring g_marker;

struct slow_cleanup {
  ~slow_cleanup() {
    if (g_marker.empty()) return;
    HANDLE h = CreateFileW(g_marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    ::usleep(500000);
  }
};

// Constructed before the platform registers its exit handler, so destroyed after it has run.
slow_cleanup g_cleanup;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1) g_marker = argv[1];
  return 5;
}
