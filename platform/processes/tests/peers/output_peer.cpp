// A program whose standard output tests capture: "bytes <count> <exit code, hex>" writes `count` bytes and
// exits with the code; "orphan <peer> <exit code, hex>" starts "<peer> wait" (which inherits the standard
// output and keeps it open), writes one line and exits; "flood" writes until it is killed.
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/processes/processes.h"

namespace {

bool put(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"bytes" && argc > 3) {
    std::size_t left = std::wcstoul(argv[2], nullptr, 10);
    std::string chunk(4096, 'x');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
    while (left > 0) {
      const std::size_t n = left < chunk.size() ? left : chunk.size();
      if (!put(chunk.substr(0, n))) return 3;
      left -= n;
    }
    return static_cast<int>(std::wcstoul(argv[3], nullptr, 16));
  }
  if (mode == L"orphan" && argc > 3) {
    std::wstring line = L"\"" + std::wstring(argv[2]) + L"\" wait";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 4;
    put("started\n");
    return static_cast<int>(std::wcstoul(argv[3], nullptr, 16));
  }
  if (mode == L"flood") {
    const std::string chunk(65536, 'f');
    while (put(chunk)) {
    }
    return 0;
  }
  return 2;
}
