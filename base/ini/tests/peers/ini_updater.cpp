// Peer program: ini_updater <file> <prefix> <count> — sets key <prefix><i> of section "counts" to i + 1 for
// i from 0 up to count - 1, one locked update each; exits 0, or with the last error of a failed update.
#include <cwchar>
#include <string>

#include "base/ini/ini_values.h"
#include "platform/windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 87;
  const std::wstring prefix = argv[2];
  const long count = std::wcstol(argv[3], nullptr, 10);
  for (long i = 0; i < count; ++i) {
    if (!plx::ini::write_int64(argv[1], L"counts", prefix + std::to_wstring(i), i + 1)) {
      return static_cast<int>(GetLastError());
    }
  }
  return 0;
}
