/*
 * Keeps both live-instance counts in one atomic word, so a single load gives a consistent pair.
 * The IExportable constructors and destructor adjust the high half, and since IModule derives from
 * IExportable, a module is counted in both halves.
 */
#include "framework/mi/instance_counters.h"

#include <atomic>

#include "framework/mi/interfaces.h"

namespace plx::mi {
namespace {

constinit std::atomic<std::uint64_t> counters{0};

}  // namespace

std::uint64_t AdjustInstanceCounters(std::int32_t modules, std::int32_t exportables) noexcept {
  std::uint64_t old = counters.load(std::memory_order_relaxed);
  for (;;) {
    // Unsigned 32-bit arithmetic makes -1 wrap correctly, so 3 becomes 2 without a borrow from the
    // other half.
    const auto low = static_cast<std::uint32_t>(old) + static_cast<std::uint32_t>(modules);
    const auto high = static_cast<std::uint32_t>(old >> 32) + static_cast<std::uint32_t>(exportables);
    const std::uint64_t updated = (std::uint64_t{high} << 32) | low;
    // A failed exchange reloads old, and the next pass recomputes from it.
    if (counters.compare_exchange_weak(old, updated, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return old;
    }
  }
}

std::uint64_t InstanceCounters() noexcept { return counters.load(std::memory_order_acquire); }

IExportable::IExportable() { RegisterExportableInstance(); }
// A copy is destroyed separately, so it must register itself too.
IExportable::IExportable(const IExportable&) { RegisterExportableInstance(); }
IExportable::~IExportable() { UnregisterExportableInstance(); }

}  // namespace plx::mi
