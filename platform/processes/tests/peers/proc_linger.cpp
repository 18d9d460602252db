// Peer program of the process tests, for the end of a process that takes its time:
//   proc_linger <marker path>
//       returns 5 and, while its exit handlers run, writes the marker and lingers half a second, as a program
//       with slow clean-up does;
//   proc_linger <host marker path> recorded
//       the same, but the marker (a host file: the machine's files are gone by then) and the pause come after
//       the machine recorded the exit (the host's own teardown, which takes Windows no time);
//   proc_linger <marker path> thread <go path>
//       its first thread ends at once (ExitThread) while a second one writes the marker, waits until the go
//       file exists and then ends the process with 5: the process lives on with its last thread.
#include <fcntl.h>
#include <unistd.h>

#include <cwchar>
#include <string>

#include "platform/windows.h"

namespace {

std::wstring g_marker;
std::wstring g_mode;
std::wstring g_go;

void touch(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

void linger() {
  touch(g_marker);
  ::usleep(500000);
}

struct slow_cleanup {
  ~slow_cleanup() {
    if (!g_marker.empty() && g_mode.empty()) linger();
  }
};
slow_cleanup g_cleanup;

// The executable's finalisers run after every exit handler, the machine's among them; the strings are gone
// by then, so the path waits in a plain array.
char g_after_exit_marker[4096] = {};

__attribute__((destructor)) void after_exit_handlers() {
  if (!g_after_exit_marker[0]) return;
  const int fd = ::open(g_after_exit_marker, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  ::usleep(500000);
}

DWORD WINAPI last_thread(LPVOID) {
  touch(g_marker);
  while (GetFileAttributesW(g_go.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(5);
  ExitProcess(5);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1) g_marker = argv[1];
  if (argc > 2) g_mode = argv[2];
  if (g_mode == L"recorded") {
    std::string host;
    for (const wchar_t* c = argv[1]; *c; ++c) host += static_cast<char>(*c);
    host.copy(g_after_exit_marker, sizeof(g_after_exit_marker) - 1);
    g_marker.clear();
  }
  if (argc > 3 && g_mode == L"thread") {
    g_go = argv[3];
    if (!CreateThread(nullptr, 0, last_thread, nullptr, 0, nullptr)) return 3;
    ExitThread(0);
  }
  return 5;
}
