/*
 * Converts between microsecond durations, seconds, minutes, Windows wait times and 100-ns ticks,
 * and works out how much of a wait is left. Multiplications go through scale, which clamps instead
 * of overflowing. remaining() turns a start tick and a timeout into a deadline with operator+,
 * then asks remaining_from for the distance to the current tick. Nothing here keeps state.
 */
#include "tasks/threading/durations.h"

#include "platform/machine/time/time.h"

namespace plx::threading {

namespace {

constexpr std::int64_t max_value = std::numeric_limits<std::int64_t>::max();

// a × factor for a positive factor, saturating at both ends.
duration scale(std::int64_t a, std::int64_t factor) noexcept {
  // The division truncates, so the largest value let through still fits: with factor 1000000 the
  // limit is 9223372036854, and 9223372036855 becomes infinite.
  if (a > max_value / factor) return infinite;
  if (a < negative_saturated / factor) return negative_saturated;
  return a * factor;
}

}  // namespace

duration timeout_from_seconds(std::int64_t seconds) noexcept { return scale(seconds, 1000000); }

duration timeout_from_minutes(std::int32_t minutes) noexcept {
  if (minutes == std::numeric_limits<std::int32_t>::max()) return infinite;
  return scale(minutes, 60000000);
}

DWORD timeout_to_milliseconds(duration timeout) noexcept {
  if (timeout <= 0) return 0;
  const std::int64_t ms = timeout / 1000;
  // 4294967295 is INFINITE itself, so the longest finite wait is 4294967294 ms; the infinite
  // duration also ends here.
  if (ms >= static_cast<std::int64_t>(INFINITE)) return INFINITE;
  return static_cast<DWORD>(ms);
}

duration ticks_to_duration(std::int64_t ticks) noexcept {
  // Floor division, also for negative counts.
  std::int64_t q = ticks / 10;
  // Division truncates toward zero: -5 ticks give quotient 0 and remainder -5, so the step down
  // makes -1.
  if (ticks % 10 < 0) --q;
  return q;
}

std::int64_t duration_to_seconds(duration timeout) noexcept {
  std::int64_t q = timeout / 1000000;
  if (timeout % 1000000 < 0) --q;
  return q;
}

bool duration_less(duration a, duration b) noexcept {
  if (a == infinite) return false;
  if (b == infinite) return true;
  return a < b;
}

duration duration_add(duration a, duration b) noexcept {
  if (a == infinite || b == infinite) return infinite;
  duration sum = 0;
  // Overflow needs two operands of the same sign, so the sign of b tells which end was passed.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? infinite : negative_saturated;
  return sum;
}

std::int64_t unbiased_now() noexcept {
  ULONGLONG now = 0;
  QueryUnbiasedInterruptTime(&now);
  return static_cast<std::int64_t>(now);
}

duration remaining(duration timeout, std::int64_t start, std::int64_t now) noexcept {
  if (timeout == infinite) return infinite;
  const universal_timeout deadline = universal_timeout(start) + timeout;
  return deadline.remaining_from(now);
}

duration remaining(duration timeout, std::int64_t start) noexcept {
  return remaining(timeout, start, unbiased_now());
}

duration universal_timeout::remaining_from(std::int64_t now) const noexcept {
  if (is_never()) return infinite;
  std::int64_t left = 0;
  if (__builtin_sub_overflow(ticks_, now, &left)) left = ticks_ > now ? max_value : 0;
  if (left <= 0) return 0;
  return left / 10;
}

universal_timeout operator+(universal_timeout deadline, duration timeout) noexcept {
  if (deadline.is_never() || timeout == infinite) return universal_timeout::never();
  const duration ticks = scale(timeout, 10);
  std::int64_t sum = 0;
  // ticks is infinite when scaling saturated; added to a negative deadline it would not overflow
  // and would give a finite one.
  if (ticks == infinite || __builtin_add_overflow(deadline.ticks_, ticks, &sum)) {
    return ticks > 0 ? universal_timeout::never() : universal_timeout(std::numeric_limits<std::int64_t>::min());
  }
  return universal_timeout(sum);
}

}  // namespace plx::threading
