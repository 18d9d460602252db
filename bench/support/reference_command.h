// The reference side of a benchmark that compares against another program: the shell command runs once per
// iteration (after `reset`, untimed, when one is given), and its throughput is counted in the bytes one run
// handles.
//
// Threading: the benchmark's own thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace plx::bench {

inline void run_reference_command(benchmark::State& state, const std::string& command, std::int64_t bytes_per_run,
                                  const std::function<void()>& reset = {}) {
  for (auto _ : state) {
    if (reset) {
      state.PauseTiming();
      reset();
      state.ResumeTiming();
    }
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes_per_run);
}

}  // namespace plx::bench
