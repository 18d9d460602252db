// A request to a.b.c with 10,000 handlers registered on other paths against the same request with no other
// handlers: matching walks the registry tree node by node and copies only the matched entries, so the
// unrelated registrations should cost little.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "routing/client/client.h"

namespace {

using namespace plx::event_routing;

void send_requests(benchmark::State& state, int others) {
  plx::bench::attach_machine();
  const auto routing = GetRequestRouting();
  std::vector<cookie_ptr> cookies;
  for (int i = 0; i < others; ++i) {
    const std::string path = "n" + std::to_string(i % 100) + ".m" + std::to_string(i) + (i % 3 ? ".*" : "");
    cookies.push_back(routing->RegisterRequestHandler(path, 0, [](auto&&...) { return true; }, "other"));
  }
  cookies.push_back(routing->RegisterRequestHandler("a.b.c", 0, [](auto&&...) { return true; }, "answer"));
  for (auto _ : state) {
    data_ptr output;
    data_ptr error;
    benchmark::DoNotOptimize(routing->SendRequest("a.b.c", nullptr, output, error, {}));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Request_crowded(benchmark::State& state) { send_requests(state, plx::bench::sized(10000, 1000)); }
void BM_Request_alone(benchmark::State& state) { send_requests(state, 0); }

}  // namespace

// The reference first: registry nodes stay once made, so it must run before the crowded registry exists.
BENCHMARK(BM_Request_alone)->Name("request_among_10000_handlers/reference")->UseRealTime();
BENCHMARK(BM_Request_crowded)->Name("request_among_10000_handlers/ours")->UseRealTime();
