// The amounts of data a benchmark program works on: the measured ones, or, with DORAD_BENCH_SMALL set to
// anything but "0" (the smoke runs of the test configuration, bench/smoke), small ones that show in moments,
// even sanitized, that the program and its comparisons still work. bench/run never sets it.
//
// Thread safety: any thread; the variable is read once.
#pragma once

#include <cstdlib>
#include <cstring>

namespace plx::bench {

inline bool small_sizes() {
  static const bool small = [] {
    const char* value = std::getenv("DORAD_BENCH_SMALL");
    return value && *value && std::strcmp(value, "0") != 0;
  }();
  return small;
}

// `measured` in a measuring run, `small` in a smoke run.
template <class T>
T sized(T measured, T small) {
  return small_sizes() ? small : measured;
}

}  // namespace plx::bench
