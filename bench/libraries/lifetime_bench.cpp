// The cost of reaching a process-wide object once it exists: a lifetime singleton's access against a
// function-local static (the language's own thread-safe once-initialised object).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "base/lifetime/singleton.h"
#include "bench/support/bench_machine.h"

namespace {

struct counter {
  int value = 0;
};

using counter_singleton = plx::lifetime::basic_singleton<counter, plx::lifetime::const_longevity_traits<10>>;

void attach() { plx::bench::attach_machine(); }

void BM_SingletonAccess_ours(benchmark::State& state) {
  attach();
  counter_singleton::instance();
  for (auto _ : state) {
    counter& c = counter_singleton::instance();
    benchmark::DoNotOptimize(&c);
  }
}
BENCHMARK(BM_SingletonAccess_ours)->Name("singleton_access/ours");

counter& local_static() {
  static counter c;
  return c;
}

void BM_SingletonAccess_reference(benchmark::State& state) {
  local_static();
  for (auto _ : state) {
    counter& c = local_static();
    benchmark::DoNotOptimize(&c);
  }
}
BENCHMARK(BM_SingletonAccess_reference)->Name("singleton_access/reference");

}  // namespace
