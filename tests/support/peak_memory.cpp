#include "tests/support/peak_memory.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace plx::testing {

std::uint64_t peak_memory_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;  // "VmHWM:   1234 kB"
  }
  return 0;
}

void exit_with_peak_growth_check(const std::function<void()>& reading, std::uint64_t limit,
                                 const std::function<void()>& after_reading) {
  const std::uint64_t before = peak_memory_bytes();
  reading();
  const std::uint64_t after = peak_memory_bytes();
  if (after_reading) after_reading();
  if (before == 0 || after == 0) {
    std::fprintf(stderr, "no peak memory figure\n");
    std::_Exit(1);
  }
  const std::uint64_t growth = after - before;
  if (growth > limit) {
    std::fprintf(stderr, "peak memory grew by %llu bytes, more than %llu\n",
                 static_cast<unsigned long long>(growth), static_cast<unsigned long long>(limit));
    std::_Exit(1);
  }
  std::_Exit(0);
}

}  // namespace plx::testing
