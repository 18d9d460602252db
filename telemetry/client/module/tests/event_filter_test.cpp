// The event filters: the list grammar with its errors and logged problems, the decision for an event with
// its sampling, and the table that reads each record format's lists from config.def.
#include "telemetry/client/module/filters/filter_table.h"

#include <gtest/gtest.h>

#include "telemetry/client/module/tests/support/client_fixture.h"

// Checks filters at two levels. An EventFilter is built straight from a white and a black list and
// asked about pairs of event type and sampling key; a FilterTable builds one per record format
// from the configuration when Refresh is called. Problems take two ways: some are logged and
// parsing goes on, others raise an error from the constructor, and Refresh passes that error on.
// The log is shared by all cases, so it is emptied before each filter is built.
PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
using plx::tolbin_data::EventFilter;

// One question to a filter. The key matters only where a sampling rule applies to the type;
// elsewhere any value gives the same answer.
struct probe {
  EventType type;
  std::uint64_t key;
  bool kept;
};

// A null logged means only that no log line is checked for, not that the log must be empty.
struct filter_case {
  const wchar_t* white;
  const wchar_t* black;
  std::vector<probe> probes;
  const char* logged;  // an error line of the client log, or null
};

int ErrorLines(const std::string& text) {
  int n = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    // Comparing rfind from position 0 with 0 tests for a prefix, so only sites beginning with
    // tolbin| count, and the text must match in full.
    if (call.level == plx::log::level::error && call.site.rfind("tolbin|", 0) == 0 && call.text == text) ++n;
  }
  return n;
}

// Converts character by character, which suffices for the plain ASCII lists here.
std::string Narrow(const wchar_t* text) { return std::string(text, text + wcslen(text)); }

class EventFilters : public telemetry_settings_test {};

TEST_F(EventFilters, KeepsAndDropsByTheLists) {
  // In 5:10,3 the rule keeps type 5 when key modulo 10 is 3, so 13 and 23 pass and 14 does not.
  // Without a remainder the divider less one is used: 5:10 keeps 9 and 19. A star after a dot or
  // number covers longer types but not the prefix itself, and the black list wins over the white
  // one. Types starting with 1.11.1 are sampled even when no entry names them, as the first two
  // rows show.
  const filter_case cases[] = {
      {L"*", L"", {{{1, 2}, 0, true}, {{1, 11, 1}, 0x12, true}, {{1, 11, 1, 4}, 0x13, false}, {{1, 11}, 3, true}},
       nullptr},
      {L"", L"7", {{{1, 11, 1}, 0x22, true}, {{1, 11, 1}, 0x21, false}, {{7}, 2, false}, {{8}, 1, true}}, nullptr},
      {L"1.2*; 3", L"", {{{1, 2, 7}, 0, true}, {{3}, 0, true}, {{1, 2}, 0, false}, {{3, 1}, 0, false}, {{4}, 0, false}},
       nullptr},
      {L"5:10,3", L"", {{{5}, 13, true}, {{5}, 23, true}, {{5}, 14, false}, {{6}, 13, false}}, nullptr},
      {L"5:10", L"", {{{5}, 9, true}, {{5}, 19, true}, {{5}, 3, false}}, nullptr},
      {L"5:4,4", L"", {{{5}, 1, true}, {{5}, 2, true}, {{6}, 1, false}},
       "White list: remainder is greater or equal to divider ':' at position 5): 5:4,4"},
      {L"5:0", L"", {{{5}, 0, false}}, nullptr},
      {L"5:1", L"", {{{5}, 7, true}}, nullptr},
      {L"*", L"2.*;9", {{{2, 1}, 0, false}, {{9}, 0, false}, {{2}, 0, true}, {{9, 1}, 0, true}}, nullptr},
      {L"*", L"*", {{{2}, 0, false}, {{1, 2, 3}, 0, false}}, nullptr},
      {L"1.x;2", L"", {{{1}, 0, true}, {{2}, 0, true}, {{3}, 0, false}},
       "White list: unexpected character 'x' position 2): 1.x;2"},
      {L" \t1 . 2 * ;\r\n 4 : 2 , 1 ", L"", {{{1, 2, 3}, 0, true}, {{4}, 3, true}, {{4}, 2, false}}, nullptr},
      {L"3;*:2,1", L"", {{{3}, 0, true}, {{8}, 5, true}, {{8}, 4, false}}, nullptr},
  };
  for (const filter_case& c : cases) {
    SCOPED_TRACE("white '" + Narrow(c.white) + "' black '" + Narrow(c.black) + "'");
    {
      // The inner block frees the lock before the filter is built, as building it can write to
      // this same list.
      const std::lock_guard<std::mutex> guard(plx::log::testing::calls_lock());
      plx::log::testing::calls().clear();
    }
    const EventFilter filter(c.white, c.black);
    for (const probe& p : c.probes) {
      EXPECT_EQ(filter.Keeps(p.type, p.key), p.kept) << "type of " << p.type.size() << " numbers, first "
                                                      << p.type[0] << ", key " << p.key;
    }
    if (c.logged) {
      EXPECT_EQ(ErrorLines(c.logged), 1);
    }
  }
}

TEST_F(EventFilters, SyntaxErrorsNameTheListAndThePosition) {
  // Positions count from 0 and point at the offending place: in "5: x" the x stands at 3, after
  // the skipped blank. The largest number accepted is 4294967294, one below the 32-bit maximum.
  // Sampling such as 1:5 is valid in the white list only.
  const struct {
    const wchar_t* white;
    const wchar_t* black;
    const char* error;
  } cases[] = {
      {L"1:5", L"", nullptr},
      {L"*", L"1:5", "Cannot parse Black list (only event specification is enabled in black list) at position 2): 1:5"},
      {L"5:", L"", "Cannot parse White list (number expected after ':' at position 2): 5:"},
      {L"5: x", L"", "Cannot parse White list (number expected after ':' at position 3): 5: x"},
      {L"5:10,", L"", "Cannot parse White list (number expected after ':' at position 5): 5:10,"},
      {L"1.4294967295", L"", "Cannot parse White list (too large number at position 2): 1.4294967295"},
      {L"1.4294967294", L"", nullptr},
      {L"*", L"99999999999", "Cannot parse Black list (too large number at position 0): 99999999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.white) + " / " + Narrow(c.black));
    EXPECT_EQ(raised([&] { EventFilter(c.white, c.black); }), c.error ? c.error : "");
  }
}

TEST_F(EventFilters, TheTableReadsEachFormatsKeysAndKeepsTheLastGoodFilter) {
  // Format 1 reads the keys without a suffix, format 3 those ending in .3, and format 4 has none
  // of its own.
  use_config("[Analytics.Tolbin]\r\nWhiteList=5\r\nWhiteList.3=6\r\nBlackList.3=6.1\r\n");
  FilterTable table;
  // Before a refresh, and for a format whose lists are both empty, every event is kept.
  EXPECT_TRUE(table.Keeps(1, {9}, 0));
  table.Refresh(1);
  table.Refresh(3);
  table.Refresh(4);
  EXPECT_TRUE(table.Keeps(1, {5}, 0));
  EXPECT_FALSE(table.Keeps(1, {6}, 0));
  EXPECT_TRUE(table.Keeps(3, {6}, 0));
  EXPECT_FALSE(table.Keeps(3, {6, 1}, 0));
  // Format 3 does not fall back on the plain WhiteList, which would have kept type 5.
  EXPECT_FALSE(table.Keeps(3, {5}, 0));
  EXPECT_TRUE(table.Keeps(4, {1, 11, 1}, 0));
  use_config("[Analytics.Tolbin]\r\nWhiteList=5\r\nBlackList=1:5\r\n");
  // The white list is still valid here; the error in the black list alone makes the whole refresh
  // fail.
  EXPECT_EQ(raised([&] { table.Refresh(1); }),
            "Cannot parse Black list (only event specification is enabled in black list) at position 2): 1:5");
  EXPECT_TRUE(table.Keeps(1, {5}, 0));
  // Dropping type 6 shows that the earlier filter is still in force, and not the state before a
  // first refresh, which keeps everything.
  EXPECT_FALSE(table.Keeps(1, {6}, 0));
  use_config("[Analytics.Tolbin]\r\nWhiteList=6\r\n");
  // A failed refresh does not block later ones: the next valid lists replace the filter
  // completely, so 5 and 6 change places.
  table.Refresh(1);
  EXPECT_TRUE(table.Keeps(1, {6}, 0));
  EXPECT_FALSE(table.Keeps(1, {5}, 0));
}

}  // namespace
