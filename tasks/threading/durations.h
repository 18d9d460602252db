// Durations and deadlines of the task library. A duration is a signed 64-bit count of microseconds whose
// largest value means infinite and whose smallest is the saturated negative value; every conversion and
// every sum keeps infinite as infinite and saturates instead of overflowing. A deadline
// (`universal_timeout`) counts 100-ns ticks of the unbiased interrupt time, which does not advance while the
// machine sleeps; its largest value means never.
//
// Thread safety: values and pure functions; the clock reads may run on any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>

#include "platform/base/types.h"

namespace plx::threading {

using duration = std::int64_t;

inline constexpr duration infinite = std::numeric_limits<duration>::max();
inline constexpr duration negative_saturated = std::numeric_limits<duration>::min();

// × 1,000,000, saturating to infinite above and to the negative limit below.
duration timeout_from_seconds(std::int64_t seconds) noexcept;
// × 60,000,000; the 32-bit maximum means infinite.
duration timeout_from_minutes(std::int32_t minutes) noexcept;
// A Windows wait time: 0 for zero or negative, INFINITE when the milliseconds do not fit in 32 bits.
DWORD timeout_to_milliseconds(duration timeout) noexcept;
// 100-ns ticks to microseconds, rounded down.
duration ticks_to_duration(std::int64_t ticks) noexcept;
// Whole seconds, rounded down.
std::int64_t duration_to_seconds(duration timeout) noexcept;

// Infinite is greater than every finite value and not less than itself.
bool duration_less(duration a, duration b) noexcept;
duration duration_add(duration a, duration b) noexcept;

// The unbiased interrupt time now, in 100-ns ticks.
std::int64_t unbiased_now() noexcept;
// What is left of `timeout` for a wait that began at unbiased time `start`: infinite stays infinite, a
// finite rest never goes below 0. Loops that wait repeatedly recompute it from their own start, so the
// total never grows.
duration remaining(duration timeout, std::int64_t start) noexcept;
duration remaining(duration timeout, std::int64_t start, std::int64_t now) noexcept;

class universal_timeout {
 public:
  static constexpr std::int64_t never_ticks = std::numeric_limits<std::int64_t>::max();

  constexpr universal_timeout() noexcept = default;
  constexpr explicit universal_timeout(std::int64_t ticks) noexcept : ticks_(ticks) {}

  static universal_timeout now() noexcept { return universal_timeout(unbiased_now()); }
  static constexpr universal_timeout never() noexcept { return universal_timeout(never_ticks); }

  constexpr std::int64_t ticks() const noexcept { return ticks_; }
  constexpr bool is_never() const noexcept { return ticks_ == never_ticks; }
  // The duration from `now` to this deadline: infinite for never, 0 once passed.
  duration remaining_from(std::int64_t now) const noexcept;

  friend universal_timeout operator+(universal_timeout deadline, duration timeout) noexcept;
  friend constexpr bool operator==(universal_timeout, universal_timeout) noexcept = default;
  friend constexpr auto operator<=>(universal_timeout a, universal_timeout b) noexcept { return a.ticks_ <=> b.ticks_; }

 private:
  std::int64_t ticks_ = 0;
};

}  // namespace plx::threading
