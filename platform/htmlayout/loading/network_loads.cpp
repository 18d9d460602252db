// A view's network loads: worker threads, the posted hand-over and the view's table of loads in flight.
#include "platform/htmlayout/loading/network_loads.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/wide.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/machine/machine.h"

namespace plx::htmlayout {

namespace {

// What a worker and the view's thread share: the stop word and, once done, the result.
struct transfer_state {
  // Read by the worker without the lock, hence atomic.
  std::atomic<bool> cancelled{false};
  std::mutex lock;
  // Set under the lock together with the result; until then a message for this load is ignored.
  bool done = false;
  transfer_result result;
};

std::atomic<std::size_t> workers{0};
std::atomic<UINT_PTR> next_number{1};  // process-wide, so that a stale message never names a newer load

UINT finished_message() {
  static const UINT message = RegisterWindowMessageW(L"Plx.HtmlEngine.NetworkLoadFinished");
  return message;
}

// Drops the references taken when the load was started. Nulling the pointers makes a second call
// do nothing.
void release_elements(network_load& load) {
  if (load.target) load.target->release();
  if (load.initiator) load.initiator->release();
  load.target = load.initiator = nullptr;
}

}  // namespace

// Created at a view's first network load. An entry leaves through take_finished_load, which passes
// its element references to the caller, or through the destructor, which releases them.
struct network_table {
  struct entry {
    network_load load;
    std::shared_ptr<transfer_state> state;
  };
  std::map<UINT_PTR, entry> loads;

  network_table() = default;
  // A copy would release the same elements twice.
  network_table(const network_table&) = delete;
  network_table& operator=(const network_table&) = delete;
  ~network_table() {
    for (auto& [number, e] : loads) {
      e.state->cancelled = true;
      release_elements(e.load);
    }
  }
};

void start_network_load(view& v, network_load load) {
  if (!v.network_loads) v.network_loads = std::make_shared<network_table>();
  const UINT_PTR number = next_number++;
  auto state = std::make_shared<transfer_state>();
  transfer_limits limits;
  // Nanoseconds to milliseconds, at least 1, because 0 would mean no limit.
  limits.real_deadline_ms =
      std::max<std::int64_t>(1, platform::real_ns_for_machine_ms(k_network_deadline_machine_ms) / 1000000);
  // Taken before the load is moved into the table.
  const std::string url = platform::to_utf8(load.url);
  const HWND window = v.window();
  const UINT message = finished_message();
  v.network_loads->loads.emplace(number, network_table::entry{std::move(load), state});
  ++workers;
  try {
    // Captures the shared state and plain values, no view or element, so the thread may outlive
    // the view.
    std::thread([state, url, limits, window, message, number]() mutable {
      transfer_result result = run_http_transfer(url, limits, state->cancelled);
      {
        std::lock_guard<std::mutex> g(state->lock);
        state->result = std::move(result);
        state->done = true;
      }
      // Posted after done is set, so the receiver finds the result ready.
      if (!state->cancelled) PostMessageW(window, message, 0, static_cast<LPARAM>(number));
      // Let go before the count drops, so a count of zero means no worker still holds a state.
      state.reset();
      --workers;
    }).detach();
  } catch (const std::system_error&) {
    // No thread started: the load still completes through the usual message, so its elements are
    // released there.
    --workers;
    std::lock_guard<std::mutex> g(state->lock);
    state->done = true;  // status 1: nothing arrived
    PostMessageW(window, message, 0, static_cast<LPARAM>(number));
  }
}

std::optional<finished_load> take_finished_load(view& v, UINT message, LPARAM lparam) {
  if (message != finished_message() || !v.network_loads) return std::nullopt;
  auto it = v.network_loads->loads.find(static_cast<UINT_PTR>(lparam));
  // The load was already taken, or the number belongs to another view's table.
  if (it == v.network_loads->loads.end()) return std::nullopt;
  finished_load out;
  {
    std::lock_guard<std::mutex> g(it->second.state->lock);
    if (!it->second.state->done) return std::nullopt;
    out.result = std::move(it->second.state->result);
  }
  // Erasing an entry releases no elements; the caller now owns those references.
  out.load = std::move(it->second.load);
  v.network_loads->loads.erase(it);
  return out;
}

std::size_t network_workers_running() { return workers.load(); }

}  // namespace plx::htmlayout
