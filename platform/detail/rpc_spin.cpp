// Whether the readers of the local RPC transport try their sockets before they sleep: only while the
// machine has a processor free. On a machine with more runnable threads than processors a thread that
// spins takes the processor its peer waits for, and the scheduler holds the spinner back behind other
// work, while a thread woken from sleep runs at once.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>

#include "platform/detail/rpc_runtime.h"

namespace plx::platform::detail::rpc {

namespace {

// How often the run queue is looked at: reading it costs about as much as one wait for a reply.
constexpr std::int64_t k_look_every_ns = 20'000'000;

std::atomic<std::int64_t> g_next_look{0};
std::atomic<int> g_runnable_quarters{0};  // smoothed over the looks, in quarters of a thread
std::atomic<bool> g_spin_pays{true};

int processors() {
  static const int count = static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
  return count;
}

// The host's count of runnable threads now; -1 when it cannot be read.
int runnable_now() {
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[256];
  const ssize_t size = ::read(fd, text, sizeof(text));
  ::close(fd);
  return size > 0 ? runnable_in_loadavg(std::string_view(text, static_cast<std::size_t>(size))) : -1;
}

}  // namespace

int runnable_in_loadavg(std::string_view line) {
  // "<1 min> <5 min> <15 min> <runnable>/<threads> <last pid>"
  std::size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    at = line.find(' ', at);
    if (at == std::string_view::npos) return -1;
    ++at;
  }
  const std::size_t slash = line.find('/', at);
  if (slash == std::string_view::npos) return -1;
  int runnable = -1;
  const auto [end, error] = std::from_chars(line.data() + at, line.data() + slash, runnable);
  if (error != std::errc() || end != line.data() + slash || runnable < 0) return -1;
  return runnable;
}

bool spin_pays_with(int smoothed_quarters, int processor_count) { return smoothed_quarters < 4 * processor_count; }

bool spin_pays() {
  const std::int64_t now = monotonic_ns();
  std::int64_t next = g_next_look.load(std::memory_order_relaxed);
  if (now >= next && g_next_look.compare_exchange_strong(next, now + k_look_every_ns, std::memory_order_relaxed)) {
    const int runnable = runnable_now();
    if (runnable >= 0) {
      // Three quarters of the past and one of the present: one busy moment does not stop the spinning.
      const int smoothed = (3 * g_runnable_quarters.load(std::memory_order_relaxed) + 4 * runnable) / 4;
      g_runnable_quarters.store(smoothed, std::memory_order_relaxed);
      g_spin_pays.store(spin_pays_with(smoothed, processors()), std::memory_order_relaxed);
    }
  }
  return g_spin_pays.load(std::memory_order_relaxed);
}

}  // namespace plx::platform::detail::rpc
