// Peer program: shutdown_probe <marker path> — exits with 3 when RtlDllShutdownInProgress is already TRUE
// while it runs, else with 0; while the process ends, a static destructor writes "shutdown=<flag>" to the
// marker.
#include <string>

#include "platform/base/native.h"
#include "platform/windows.h"

namespace {

std::wstring g_marker;

struct report_at_exit {
  ~report_at_exit() {
    if (g_marker.empty()) return;
    HANDLE h = CreateFileW(g_marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::string text = RtlDllShutdownInProgress() ? "shutdown=1\n" : "shutdown=0\n";
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
  }
};

report_at_exit g_report;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (RtlDllShutdownInProgress()) return 3;
  if (argc > 1) g_marker = argv[1];
  return 0;
}
