// A row of a benchmark with its three sides, "NAME/ours", "NAME/fair" and "NAME/reference"
// (bench/support/ratio_main.cpp pairs them), each timed in milliseconds of real time.
//
// Threading: registration, before main runs the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <utility>

namespace plx::bench {

using side = std::function<void(benchmark::State&)>;

inline void register_row(const std::string& name, const side& ours, const side& fair, const side& reference) {
  for (const auto& [suffix, body] : {std::pair{"/ours", &ours}, std::pair{"/fair", &fair},
                                     std::pair{"/reference", &reference}}) {
    benchmark::RegisterBenchmark((name + suffix).c_str(), [run = *body](benchmark::State& state) { run(state); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace plx::bench
