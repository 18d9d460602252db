// The date and time functions of proxy scripts (dateRange, timeRange, weekdayRange) against clocks given to the
// sandbox, so that every boundary is exact.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/network/detail/proxy_script_sandbox.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::detail::proxy_script_clock;

constexpr std::int64_t k_minute_ms = 60'000;

struct row {
  const char* expression;
  bool expected;
};

// Evaluates every expression in one script run and compares each result.
void check(const proxy_script_clock& clock, const std::vector<row>& rows) {
  std::string script = "function FindProxyForURL(url, host) { return [";
  for (const row& r : rows) script += std::string(r.expression) + ",\n";
  script += "].join(' '); }";
  const auto outcome = plx::platform::detail::run_proxy_script(script, "http://a.dorad.test/", "a.dorad.test", clock);
  ASSERT_TRUE(outcome.ok) << outcome.result;
  std::istringstream results(outcome.result);
  for (const row& r : rows) {
    std::string value;
    ASSERT_TRUE(results >> value) << "no result for " << r.expression;
    EXPECT_EQ(value, r.expected ? "true" : "false") << r.expression;
  }
}

class ProxyScriptDates : public plx::testing::machine_test {};

// 2026-12-31 23:30:15 UTC, a Thursday; local time 150 minutes ahead is 2027-01-01 02:00:15, a Friday.
const proxy_script_clock k_new_year{1'798'759'815'000, 150 * k_minute_ms};
// 2026-06-15 12:30:45 UTC, a Monday; local time five hours behind is 07:30:45 the same day.
const proxy_script_clock k_june{1'781'526'645'000, -300 * k_minute_ms};

TEST_F(ProxyScriptDates, DateRangeInEveryFormLocalAndGmt) {
  check(k_new_year, {
                        {"dateRange(1)", true},
                        {"dateRange('1')", true},
                        {"dateRange(31)", false},
                        {"dateRange(31, 'GMT')", true},
                        {"dateRange('JAN')", true},
                        {"dateRange('DEC')", false},
                        {"dateRange('DEC', 'GMT')", true},
                        {"dateRange(2027)", true},
                        {"dateRange(2026)", false},
                        {"dateRange(2026, 'GMT')", true},
                        {"dateRange(1, 5)", true},
                        {"dateRange(2, 5)", false},
                        {"dateRange(28, 2)", true},  // over the end of the month
                        {"dateRange('NOV', 'FEB')", true},
                        {"dateRange('FEB', 'NOV')", false},
                        {"dateRange(2025, 2027)", true},
                        {"dateRange(2027, 2025)", false},  // years never wrap
                        {"dateRange(1, 'JAN', 1, 'JAN')", true},
                        {"dateRange(2, 'JAN', 31, 'DEC')", false},
                        {"dateRange(24, 'DEC', 6, 'JAN')", true},
                        {"dateRange(24, 'DEC', 31, 'DEC')", false},
                        {"dateRange(24, 'DEC', 31, 'DEC', 'GMT')", true},
                        {"dateRange('DEC', 2026, 'JAN', 2027)", true},
                        {"dateRange('FEB', 2027, 'DEC', 2027)", false},
                        {"dateRange('JAN', 2026, 'DEC', 2026, 'GMT')", true},
                        {"dateRange(1, 'JAN', 2027, 1, 'JAN', 2027)", true},
                        {"dateRange(31, 'DEC', 2026, 31, 'DEC', 2026)", false},
                        {"dateRange(31, 'DEC', 2026, 31, 'DEC', 2026, 'GMT')", true},
                    });
  check(k_june, {
                    {"dateRange(15)", true},
                    {"dateRange('JUN')", true},
                    {"dateRange(1, 'JUN', 15, 'AUG')", true},
                    {"dateRange(16, 'JUN', 15, 'AUG')", false},
                    {"dateRange(1, 'JAN', 2026, 14, 'JUN', 2026)", false},
                    {"dateRange(1, 'JAN', 2026, 15, 'JUN', 2026)", true},
                });
}

TEST_F(ProxyScriptDates, TimeRangeInEveryFormFromTheFirstInstantUpToTheSecond) {
  check(k_june, {
                    {"timeRange(7)", true},
                    {"timeRange('7')", true},
                    {"timeRange(12)", false},
                    {"timeRange(12, 'GMT')", true},
                    {"timeRange(7, 8)", true},
                    {"timeRange(6, 7)", false},  // the second hour is not included
                    {"timeRange(9, 17)", false},
                    {"timeRange(9, 17, 'GMT')", true},
                    {"timeRange(7, 30, 7, 31)", true},
                    {"timeRange(7, 31, 8, 0)", false},
                    {"timeRange(7, 0, 7, 30)", false},
                    {"timeRange(7, 30, 45, 7, 30, 46)", true},
                    {"timeRange(7, 30, 44, 7, 30, 45)", false},
                    {"timeRange(12, 30, 45, 12, 30, 46, 'GMT')", true},
                    {"timeRange(22, 8)", true},  // over midnight
                    {"timeRange(8, 22)", false},
                    {"timeRange(0, 24)", true},
                });
  check(k_new_year, {
                        {"timeRange(2)", true},
                        {"timeRange(23, 'GMT')", true},
                        {"timeRange(23, 30, 15, 0, 0, 0, 'GMT')", true},
                        {"timeRange(23, 30, 16, 0, 0, 0, 'GMT')", false},
                    });
}

TEST_F(ProxyScriptDates, WeekdayRangeLocalAndGmt) {
  check(k_new_year, {
                        {"weekdayRange('FRI')", true},
                        {"weekdayRange('THU')", false},
                        {"weekdayRange('THU', 'GMT')", true},
                        {"weekdayRange('MON', 'THU')", false},
                        {"weekdayRange('THU', 'SAT')", true},
                        {"weekdayRange('SAT', 'THU', 'GMT')", true},  // over the end of the week
                        {"weekdayRange('SAT', 'WED', 'GMT')", false},
                    });
}

TEST_F(ProxyScriptDates, ArgumentsOutsideTheDocumentedFormsAreFalse) {
  check(k_june, {
                    {"dateRange()", false},
                    {"dateRange('GMT')", false},
                    {"dateRange('JUNE')", false},
                    {"dateRange('jun')", false},
                    {"dateRange(0)", false},
                    {"dateRange(15, 'JUN')", false},  // the two ends give different fields
                    {"dateRange(2026, 'JUN', 2026, 'JUN')", false},
                    {"dateRange(1, 2, 3)", false},
                    {"timeRange()", false},
                    {"timeRange(24)", false},
                    {"timeRange(-1, 8)", false},
                    {"timeRange(7.5)", false},
                    {"timeRange('x')", false},
                    {"timeRange(1, 2, 3)", false},
                    {"timeRange(7, 60, 8, 0)", false},
                    {"weekdayRange()", false},
                    {"weekdayRange('MONDAY')", false},
                    {"weekdayRange('MON', 'TUE', 'WED')", false},
                });
}

}  // namespace
