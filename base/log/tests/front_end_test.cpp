#include "base/log/front_end.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

int formatted_count = 0;

// An argument whose formatting is observable.
struct counted {};
// An argument whose formatter fails with something other than a format error.
struct refusing {};
// An argument whose formatter reports a format error of its own.
struct unformattable {};

}  // namespace

template <>
struct fmt::formatter<counted> : fmt::formatter<int> {
  auto format(const counted&, fmt::format_context& context) const {
    ++formatted_count;
    return fmt::formatter<int>::format(7, context);
  }
};

template <>
struct fmt::formatter<refusing> : fmt::formatter<int> {
  auto format(const refusing&, fmt::format_context& context) const -> decltype(context.out()) {
    throw std::runtime_error("refused");
  }
};

template <>
struct fmt::formatter<unformattable> : fmt::formatter<int> {
  auto format(const unformattable&, fmt::format_context& context) const -> decltype(context.out()) {
    throw fmt::format_error("no text for this value");
  }
};

namespace {

namespace log = plx::log;
using log::testing::calls;
using log::testing::written_call;

const log::LogSite site("instcore", "1A2B3C4D", 321);
const std::string at = "instcore|1A2B3C4D:321";

class FrontEnd : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    calls().clear();
    formatted_count = 0;
    log::testing::process_logger()->threshold = log::debug;
  }
};

// Every form of one level function: formatted narrow and wide, with an exception, and plain texts.
#define EXERCISE(Function)                                        \
  [](const std::exception& e) {                                   \
    Function(site, "n={} w={}", 42, L"wide");                     \
    Function(site, L"{}-{}", L"\u00fc", 1);                       \
    Function(site, e, "ctx {}", 1);                               \
    Function(site, e, L"ctx {}", 2);                              \
    Function(site, "a {} b");                                     \
    Function(site, e, "");                                        \
    Function(site, L"{wide}");                                    \
  }

struct level_case {
  const char* name;
  void (*exercise)(const std::exception&);
  int level;
};

TEST_F(FrontEnd, LevelFunctionsWriteAtTheirLevelThroughTheMatchingOperation) {
  const level_case cases[] = {
      {"Debug", EXERCISE(log::Debug), 0},     {"Info", EXERCISE(log::Info), 2},
      {"Notice", EXERCISE(log::Notice), 4},   {"Warning", EXERCISE(log::Warning), 5},
      {"Error", EXERCISE(log::Error), 7},     {"Fatal", EXERCISE(log::Fatal), 8},
  };
  const plx::exceptions::error boom(5, "boom");
  for (const level_case& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    c.exercise(boom);
    const int l = c.level;
    EXPECT_EQ(calls(), (std::vector<written_call>{
                           {"Log", l, at, "n=42 w=wide", {}, {}},
                           {"LogW", l, at, {}, L"\u00fc-1", {}},
                           {"LogException", l, at, "ctx 1", {}, "boom"},
                           {"LogExceptionW", l, at, {}, L"ctx 2", "boom"},
                           {"Log", l, at, "a {} b", {}, {}},
                           {"LogException", l, at, "", {}, "boom"},
                           {"LogW", l, at, {}, L"{wide}", {}},
                       }));
  }
}

TEST_F(FrontEnd, WriteFormattedTakesAnyLevel) {
  const plx::exceptions::error boom(5, "boom");
  log::WriteFormatted(log::block, site, "{:>4}|{:#x}", "ab", 255);
  log::WriteFormatted(log::fnction, site, L"{}", L"w");
  log::WriteFormatted(log::thread, site, boom, "{}", std::string("s"));
  log::WritePlain(log::thread, site, boom, L"plain");
  EXPECT_EQ(calls(), (std::vector<written_call>{
                         {"Log", 1, at, "  ab|0xff", {}, {}},
                         {"LogW", 3, at, {}, L"w", {}},
                         {"LogException", 6, at, "s", {}, "boom"},
                         {"LogExceptionW", 6, at, {}, L"plain", "boom"},
                     }));
}

TEST_F(FrontEnd, DisabledLevelNeverFormats) {
  log::testing::process_logger()->threshold = log::off;
  const plx::exceptions::error boom(5, "boom");
  log::Error(site, "{}", counted{});
  log::Fatal(site, boom, "{} {}", counted{}, counted{});
  log::WriteFormatted(log::fatal, site, L"{}", 1);
  EXPECT_EQ(formatted_count, 0);
  EXPECT_TRUE(calls().empty());

  log::testing::process_logger()->threshold = log::error;
  log::Warning(site, "{}", counted{});
  log::Error(site, "{}", counted{});
  EXPECT_EQ(formatted_count, 1);
  EXPECT_EQ(calls(), (std::vector<written_call>{{"Log", 7, at, "7", {}, {}}}));
}

TEST_F(FrontEnd, FormatErrorWritesTheFailureTextAtTheCallsLevelAndSite) {
  const plx::exceptions::error boom(5, "boom");
  log::Warning(site, "{:{}}", "x", -1);  // checked when built, refused at run time
  log::Error(site, L"Gr\u00f6\u00dfe {:{}}", L"x", -1);
  log::Notice(site, boom, "{}", unformattable{});
  log::WriteFormatted(log::info, site, fmt::runtime("{} {}"), 1);
  ASSERT_EQ(calls().size(), 4u);
  EXPECT_EQ(calls()[0], (written_call{"Log", 5, at, "Failed to format message '{:{}}' due to: negative width", {}, {}}));
  EXPECT_EQ(calls()[1].operation, "LogW");
  EXPECT_EQ(calls()[1].level, 7);
  EXPECT_EQ(plx::strings::to_narrow_utf8(calls()[1].wide),
            "Failed to format message 'Gr\xC3\xB6\xC3\x9F" "e {:{}}' due to: negative width");
  EXPECT_EQ(calls()[2], (written_call{"LogException", 4, at,
                                      "Failed to format message '{}' due to: no text for this value", {}, "boom"}));
  EXPECT_EQ(calls()[3].text.rfind("Failed to format message '{} {}' due to: ", 0), 0u) << calls()[3].text;
}

TEST_F(FrontEnd, OtherFormatterFailuresReachTheCaller) {
  EXPECT_THROW(log::Info(site, "{}", refusing{}), std::runtime_error);
  EXPECT_TRUE(calls().empty());
}

TEST_F(FrontEnd, FormatMessageFormatsWithoutALogger) {
  EXPECT_EQ(log::FormatMessage("{}-{}", 1, L"\u00fc"), "1-\xC3\xBC");
  EXPECT_EQ(log::FormatMessage(L"{:03}", 7), L"007");
  EXPECT_EQ(log::FormatMessage("{}", unformattable{}),
            "Failed to format message '{}' due to: no text for this value");
  EXPECT_TRUE(calls().empty());
}

TEST_F(FrontEnd, ThresholdsPassToTheProcessLogger) {
  log::testing::process_logger()->threshold = log::warning;
  EXPECT_EQ(log::GetFileLevel(), log::warning);
  log::SetDebuggerLevel(log::debug);
  EXPECT_EQ(log::testing::process_logger()->debugger_level, log::debug);
}

struct site_case {
  const char* tag;
  const char* source;
  const char* component;  // as the record holds it
  const char* source_held;
};

TEST(LogSiteRecord, FieldsKeepTheirWidths) {
  const site_case cases[] = {
      {"repactions", "ABCDEF01", "repactions", "ABCDEF01"},
      {"elevenchars", "0123456789", "elevenchars", "01234567"},  // the source id has no terminator
      {"twelve-chars", "ABC", "twelve-char", "ABC"},
  };
  for (const site_case& c : cases) {
    SCOPED_TRACE(c.tag);
    const log::LogSite record(c.tag, c.source, 9);
    EXPECT_EQ(std::string(record.component), c.component);
    EXPECT_EQ(record.component[sizeof(record.component) - 1], '\0');
    EXPECT_EQ(std::string(record.source, strnlen(record.source, sizeof(record.source))), c.source_held);
    EXPECT_EQ(std::string(record.extra, sizeof(record.extra)), std::string(sizeof(record.extra), '\0'));
  }
}

}  // namespace
