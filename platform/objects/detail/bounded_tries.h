// Bounded tries before a sleep. A thread that sleeps is woken on another processor at a cost of several
// times a short exchange's own work, while what it waits for mostly comes within a few microseconds when the
// peer is running: a reader may first look without sleeping for a bounded time. On a host with no processor
// free a looking thread holds the processor its peer needs, so tries that do not pay (nothing came in time,
// or the thread lost its processor meanwhile) make a growing number of the next waits sleep at once.
//
// Thread safety: a try_budget belongs to one reader (one thread at a time); try_until() runs on that thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace plx::platform::detail {

// CLOCK_MONOTONIC in nanoseconds.
std::int64_t monotonic_ns();

class try_budget {
 public:
  // A look that takes longer lost its processor; the most waits skipped after one try that did not pay.
  static constexpr std::int64_t k_held_back_ns = 20'000;
  static constexpr unsigned k_max_penalty = 1023;

  // Whether this wait may try first: after tries that did not pay, 1, 3, 7 ... up to k_max_penalty waits
  // sleep at once; each try that pays halves that number again.
  bool may_try() {
    if (skipped_ == 0) return true;
    --skipped_;
    return false;
  }
  void note_try(bool paid) {
    if (paid) {
      penalty_ /= 2;
      return;
    }
    penalty_ = std::min(2 * penalty_ + 1, k_max_penalty);
    skipped_ = penalty_;
  }

 private:
  unsigned penalty_ = 0;  // waits skipped after the next try that does not pay
  unsigned skipped_ = 0;  // waits left that sleep without trying
};

// Calls `look` (returning 0 for nothing yet) until it returns another value, the CLOCK_MONOTONIC time
// `until_ns` passes or one look is held back, and notes in `budget` whether the try paid. Returns the last
// look's value.
template <class Look>
int try_until(try_budget& budget, std::int64_t until_ns, Look&& look) {
  std::int64_t last = monotonic_ns();
  for (;;) {
    const int got = look();
    const std::int64_t now = monotonic_ns();
    const bool held_back = now - last > try_budget::k_held_back_ns;
    if (got != 0 || held_back || now >= until_ns) {
      budget.note_try(got != 0 && !held_back);
      return got;
    }
    last = now;
  }
}

}  // namespace plx::platform::detail
