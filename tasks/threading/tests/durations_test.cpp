/*
 * Checks the conversions, comparison, sum and deadline arithmetic with fixed numbers, including
 * values on both sides of a saturation limit. Clock readings are passed in as plain tick counts,
 * so no result depends on the real clock. The table loops print the failing row's input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/base/types.h"
#include "tasks/threading/durations.h"

namespace {

using namespace plx::threading;

constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

TEST(Durations, ConversionsSaturateAndKeepInfinite) {
  EXPECT_EQ(timeout_from_seconds(60), 60000000);
  EXPECT_EQ(timeout_from_seconds(9223372036854), 9223372036854000000);
  // One second more than above would be 9223372036855000000, past the 64-bit maximum of
  // 9223372036854775807.
  EXPECT_EQ(timeout_from_seconds(9223372036855), infinite);
  EXPECT_EQ(timeout_from_seconds(-9223372036854), -9223372036854000000);
  EXPECT_EQ(timeout_from_seconds(-9223372036855), negative_saturated);
  EXPECT_EQ(timeout_from_minutes(2), 120000000);
  EXPECT_EQ(timeout_from_minutes(std::numeric_limits<std::int32_t>::max()), infinite);
  // One below the value that means infinite is an ordinary count: 128849018760000000 us fits
  // without saturating.
  EXPECT_EQ(timeout_from_minutes(std::numeric_limits<std::int32_t>::max() - 1), 2147483646LL * 60000000);

  struct row {
    duration in;
    DWORD ms;
  };
  // 4294967294999 us truncates to 4294967294 ms, the longest finite wait; one microsecond more
  // gives 4294967295, which is INFINITE. 999 us becomes 0, a wait that does not block.
  for (const row r : {row{999, 0}, row{0, 0}, row{-5, 0}, row{1999, 1}, row{5000000000000, INFINITE},
                      row{4294967294999, 4294967294}, row{4294967295000, INFINITE}, row{infinite, INFINITE}}) {
    EXPECT_EQ(timeout_to_milliseconds(r.in), r.ms) << r.in;
  }
  EXPECT_EQ(ticks_to_duration(25), 2);
  EXPECT_EQ(ticks_to_duration(-5), -1);
  EXPECT_EQ(duration_to_seconds(1999999), 1);
  EXPECT_EQ(duration_to_seconds(-1), -1);
}

TEST(Durations, ComparisonAndSum) {
  struct less_row {
    duration a, b;
    bool less;
  };
  for (const less_row r : {less_row{infinite, infinite, false}, less_row{5, infinite, true},
                           less_row{infinite, 5, false}, less_row{3, 5, true}, less_row{5, 3, false},
                           less_row{negative_saturated, 0, true}}) {
    EXPECT_EQ(duration_less(r.a, r.b), r.less) << r.a << " < " << r.b;
  }
  struct add_row {
    duration a, b, sum;
  };
  // infinite absorbs a negative operand, while infinite - 1 is finite and gets to infinite only by
  // overflowing; -5 pushes min64 + 1 past the lower end.
  for (const add_row r : {add_row{2, 3, 5}, add_row{infinite, -5, infinite}, add_row{-5, infinite, infinite},
                          add_row{infinite - 1, 5, infinite}, add_row{min64 + 1, -5, negative_saturated},
                          add_row{-7, 3, -4}}) {
    EXPECT_EQ(duration_add(r.a, r.b), r.sum) << r.a << " + " << r.b;
  }
}

TEST(Durations, RemainingAndDeadlines) {
  const std::int64_t start = 1000000000;  // 100 s of unbiased time
  const std::int64_t second = 10000000;
  EXPECT_EQ(remaining(timeout_from_seconds(10), start, start + 12 * second), 0);
  // The deadline is start + 100000000 ticks; 40000000 have passed, and the other 60000000 ticks
  // are 6000000 us.
  EXPECT_EQ(remaining(timeout_from_seconds(10), start, start + 4 * second), 6000000);
  EXPECT_EQ(remaining(infinite, start, start + 1000 * second), infinite);
  EXPECT_EQ(remaining(-3, start, start), 0);
  // A timeout too large for the tick count saturates instead of wrapping around to a past deadline.
  EXPECT_EQ(remaining(infinite - 1, start, start), infinite);

  EXPECT_EQ((universal_timeout(start) + 5).ticks(), start + 50);
  EXPECT_TRUE((universal_timeout(start) + infinite).is_never());
  EXPECT_TRUE((universal_timeout::never() + 5).is_never());
  // This timeout is finite, so the result comes from the multiplication by 10 saturating, not from
  // the test for infinite.
  EXPECT_TRUE((universal_timeout(start) + (infinite - 1)).is_never());
  EXPECT_EQ(universal_timeout::never().remaining_from(start), infinite);
  EXPECT_LT(universal_timeout(start), universal_timeout(start) + 1);
}

}  // namespace
