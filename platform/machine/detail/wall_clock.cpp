// The wall clock's offset, shared through a mapped file of the machine root (see wall_clock.h).
#include "platform/machine/detail/wall_clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/machine/machine.h"
#include "platform/objects/detail/shared_region.h"

namespace plx::platform::detail {

namespace {

constexpr std::uint64_t k_magic = 0x4B434F4C43574C44ULL;  // "DLWCLOCK"

struct wall_region {
  std::uint64_t magic;
  std::int64_t offset;
};

std::mutex g_lock;
// The mapping of the attached machine. A mapping is never unmapped: a reader on another thread may still
// hold it when the process attaches to another machine (tests do), and it is one page.
std::atomic<wall_region*> g_region{nullptr};

const bool k_registered = [] {
  register_detach_hook([] { g_region.store(nullptr); });
  return true;
}();

wall_region& region() {
  (void)k_registered;
  if (wall_region* r = g_region.load(std::memory_order_acquire)) return *r;
  std::lock_guard<std::mutex> g(g_lock);
  if (wall_region* r = g_region.load(std::memory_order_acquire)) return *r;
  void* mapped = map_shared_region(
      (current_machine().root() / "wall_clock.shm").string(), sizeof(wall_region),
      [](const void* p) { return static_cast<const wall_region*>(p)->magic == k_magic; },
      [](void* p) { static_cast<wall_region*>(p)->magic = k_magic; });
  if (!mapped) {
    std::fprintf(stderr, "platform: cannot map the machine's wall clock\n");
    std::abort();
  }
  auto* r = static_cast<wall_region*>(mapped);
  g_region.store(r, std::memory_order_release);
  return *r;
}

}  // namespace

std::int64_t wall_clock_offset() {
  return std::atomic_ref<std::int64_t>(region().offset).load(std::memory_order_acquire);
}

void set_wall_clock_offset(std::int64_t offset) {
  std::atomic_ref<std::int64_t>(region().offset).store(offset, std::memory_order_release);
}

std::uint64_t wall_filetime() {
  constexpr std::int64_t k_max = 0x7FFFFFFFFFFFFFFFLL;
  const std::int64_t clock = static_cast<std::int64_t>(current_machine().now_filetime() & k_max);
  const std::int64_t offset = wall_clock_offset();
  if (offset > 0 && clock > k_max - offset) return static_cast<std::uint64_t>(k_max);
  if (offset < 0 && clock + offset < 0) return 0;
  return static_cast<std::uint64_t>(clock + offset);
}

}  // namespace plx::platform::detail
