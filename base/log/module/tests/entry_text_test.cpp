#include "base/log/module/entry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine/time/time.h"

namespace {

namespace detail = plx::log::detail;

detail::Entry make_entry(int level, const plx::log::LogSite& site, std::string message) {
  detail::Entry entry;
  entry.level = level;
  entry.site = site;
  entry.message = std::move(message);
  const SYSTEMTIME at{2026, 12, 4, 17, 0, 17, 10, 123};
  SystemTimeToFileTime(&at, &entry.time);
  entry.process_id = 4242;
  entry.thread_id = 17;
  return entry;
}

const std::string blanks(78, ' ');

struct golden_case {
  int level;
  const char* line;
};

TEST(EntryText, GoldenLinePerLevel) {
  const plx::log::LogSite site("instcore", "1A2B3C4D", 88);
  const golden_case cases[] = {
      {0, "[2026-12-17 00:17:10.123] [debug  ] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
      {1, "[2026-12-17 00:17:10.123] [block  ] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
      {2, "[2026-12-17 00:17:10.123] [info   ] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
      {3, "[2026-12-17 00:17:10.123] [fnction] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
      {4, "[2026-12-17 00:17:10.123] [notice ] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
      {5, "[2026-12-17 00:17:10.123] [warning] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
      {6, "[2026-12-17 00:17:10.123] [thread ] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
      {7, "[2026-12-17 00:17:10.123] [error  ] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
      {8, "[2026-12-17 00:17:10.123] [fatal  ] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
      {9, "[2026-12-17 00:17:10.123] [       ] [instcore   ] [ 4242:   17] [1A2B3C:  88] text\r\n"},
  };
  for (const golden_case& c : cases) {
    EXPECT_EQ(detail::format_entry_text(make_entry(c.level, site, "text"), "\r\n"), c.line) << c.level;
  }
}

TEST(EntryText, PrefixIsSeventyEightWideAndContinuationLinesAlignUnderIt) {
  const plx::log::LogSite site("repactions", "DEADBEEF", 1234);
  const std::string text = detail::format_entry_text(make_entry(7, site, "\n\nfirst\nsecond\n\n\nthird\n"), "\n");
  const std::string head = "[2026-12-17 00:17:10.123] [error  ] [repactions ] [ 4242:   17] [DEADBE:1234] ";
  ASSERT_EQ(head.size(), detail::continuation_indent);
  EXPECT_EQ(text, head + "first\n" + blanks + "second\n" + blanks + "third\n");
}

struct body_case {
  const char* name;
  std::string message;
  std::string body;  // what follows the 78-character prefix
};

TEST(EntryText, MessageBodies) {
  const plx::log::LogSite site("registry", "00C0FFEE", 5);
  const body_case cases[] = {
      {"empty", "", "\r\n"},
      {"only line feeds", "\n\n", "\r\n"},
      {"one line", "x", "x\r\n"},
      {"trailing break", "x\n", "x\r\n"},
      {"two lines", "a\nb", "a\r\n" + blanks + "b\r\n"},
  };
  for (const body_case& c : cases) {
    const std::string text = detail::format_entry_text(make_entry(2, site, c.message), "\r\n");
    ASSERT_GE(text.size(), detail::continuation_indent) << c.name;
    EXPECT_EQ(text.substr(detail::continuation_indent), c.body) << c.name;
  }
}

TEST(EntryText, SiteFieldsAndExtraText) {
  struct site_case {
    plx::log::LogSite site;
    std::string expected_start;
  };
  const site_case cases[] = {
      // A longer tag and line widen their columns rather than being cut.
      {plx::log::LogSite("elevenchars", "ABCDEF12", 99999),
       "[2026-12-17 00:17:10.123] [info   ] [elevenchars] [ 4242:   17] [ABCDEF:99999] m"},
      {plx::log::LogSite("tasks", "ABC", 7), "[2026-12-17 00:17:10.123] [info   ] [tasks      ] [ 4242:   17] [ABC   :   7] m"},
      {plx::log::LogSite("tasks", "ABCDEF12", 7, "extra"),
       "[2026-12-17 00:17:10.123] [info   ] [tasks      ] [ 4242:   17] [ABCDEF:   7] [extra] m"},
  };
  for (const site_case& c : cases) {
    EXPECT_EQ(detail::format_entry_text(make_entry(2, c.site, "m"), ""), c.expected_start);
  }
}

TEST(EntryText, UnconvertibleTimeGivesNoText) {
  detail::Entry entry = make_entry(2, plx::log::LogSite("tasks", "ABCDEF12", 7), "m");
  entry.time = {0xFFFFFFFF, 0xFFFFFFFF};
  EXPECT_EQ(detail::format_entry_text(entry, "\n"), "");
}

struct message_case {
  const char* text;
  const char* context;
  const char* component;
  const char* message;
};

TEST(EntryMessage, LineBreaksAndThreadContext) {
  const message_case cases[] = {
      {"a\r\nb\n\nc", "", "tasks", "a\nb\n\nc"},
      {"lone\rcarriage", "", "tasks", "lone\rcarriage"},
      {"m", "ctx", "tasks", "{ctx} m"},
      {"m", "outer::inner", "inner", "{outer:} m"},  // the last segment names the component
      {"m", "outer::inner", "other", "{outer::inner} m"},
      {"m", "single", "single", "{single} m"},  // no separator: shown whole
  };
  for (const message_case& c : cases) {
    EXPECT_EQ(detail::build_message(c.text, c.context, c.component), c.message) << c.text << " / " << c.context;
  }
}

}  // namespace
