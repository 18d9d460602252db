// The telemetry event: its initial state and numbering, the beta parameter from config.def, and the
// format-1 Event message it fills.
#include "telemetry/client/tolbin_event.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <set>
#include <thread>
#include <vector>

#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/client/tests/support/telemetry_settings.h"

namespace {

using plx::tolbin_client::FillEventMessage;
using plx::tolbin_client::ParamValue;
using plx::tolbin_client::TolbinEvent;
using plx::tolbin_data::proto::Event;

class TelemetryEvent : public plx::tolbin_client::testing::telemetry_settings_test {};

// Runs with the C library's local time zone set to `tz`, then back to the test program's.
class scoped_tz {
 public:
  explicit scoped_tz(const char* tz) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~scoped_tz() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

TEST_F(TelemetryEvent, ANewEventHasItsDefaultsAndTheNextNumberACopyKeepsItsNumber) {
  const TolbinEvent first;
  const TolbinEvent second;
  EXPECT_EQ(second.GetRecordFormat(), 1);
  EXPECT_EQ(second.GetRecordDataMask(), -1);
  EXPECT_EQ(second.GetBlobType(), 0);
  EXPECT_TRUE(second.GetBlob().empty());
  EXPECT_TRUE(second.GetType().empty());
  EXPECT_EQ(second.GetEventNumber(), first.GetEventNumber() + 1);
  EXPECT_EQ(second.GetEventCounter(), second.GetEventNumber());
  EXPECT_NE(second.GetTime(), 0);
  const TolbinEvent copy(second);
  EXPECT_EQ(copy.GetEventNumber(), second.GetEventNumber());
  EXPECT_EQ(TolbinEvent().GetEventNumber(), second.GetEventNumber() + 1);
  EXPECT_EQ(second.InterfaceVersion(), 2u);
}

TEST_F(TelemetryEvent, EventsCreatedOnEightThreadsGetDistinctNumbers) {
  constexpr int kPerThread = 200;
  std::vector<std::vector<std::uint64_t>> numbers(8);
  std::vector<std::thread> threads;
  for (auto& mine : numbers) {
    threads.emplace_back([&mine] {
      for (int i = 0; i < kPerThread; ++i) mine.push_back(TolbinEvent().GetEventNumber());
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::uint64_t> distinct;
  for (const auto& mine : numbers) distinct.insert(mine.begin(), mine.end());
  EXPECT_EQ(distinct.size(), 8u * kPerThread);
}

TEST_F(TelemetryEvent, OnlyTheVersionTypeBetaInAnyCaseAddsTheBetaParameter) {
  struct row {
    const char* config;
    bool beta;
  };
  const row rows[] = {
      {"[Common]\r\nVersionType=beta\r\n", true},
      {"[Common]\r\nVersionType=BETA\r\n", true},
      {"[Common]\r\nVersionType=Betas\r\n", false},
      {"[Common]\r\nOther=1\r\n", false},
  };
  for (const row& r : rows) {
    use_config(r.config);
    const TolbinEvent event;
    const auto found = event.GetParams().find(L"TLB_APP_BETA");
    ASSERT_EQ(found != event.GetParams().end(), r.beta) << r.config;
    if (r.beta) {
      EXPECT_EQ(found->second.kind, ParamValue::Number);
      EXPECT_EQ(found->second.number, 1);
    } else {
      EXPECT_TRUE(event.GetParams().empty()) << r.config;
    }
  }
}

TEST_F(TelemetryEvent, TheMessageCarriesBlobAndParametersOnlyWhenSet) {
  TolbinEvent event;
  event.SetType({28, 1});
  Event message;
  FillEventMessage(event, message);
  EXPECT_FALSE(message.has_blob_type());
  EXPECT_FALSE(message.has_blob());
  ASSERT_EQ(message.type_size(), 2);
  EXPECT_EQ(message.type(0), 28);

  event.SetBlob(5, plx::tolbin_client::Blob{1, 2, 3});
  event.GetParams()[L"none"] = ParamValue{};
  event.GetParams()[L"text"] = ParamValue{ParamValue::Text, L"\u00e9", 0};
  event.GetParams()[L"number"] = ParamValue{ParamValue::Number, L"", -7};
  FillEventMessage(event, message);
  EXPECT_EQ(message.blob_type(), 5);
  EXPECT_EQ(message.blob(), std::string("\x01\x02\x03", 3));
  ASSERT_EQ(message.params_size(), 3);
  EXPECT_EQ(message.params(0).key(), "none");
  EXPECT_FALSE(message.params(0).has_value() || message.params(0).has_num_value());
  EXPECT_EQ(message.params(1).num_value(), -7);
  EXPECT_FALSE(message.params(1).has_value());
  EXPECT_EQ(message.params(2).value(), "\xc3\xa9");
}

TEST_F(TelemetryEvent, TimesAreWholeSecondsTowardZero) {
  const struct {
    std::int64_t units;
    std::int64_t seconds;
  } rows[] = {{15000000, 1}, {-15000000, -1}, {0, 0}, {9999999, 0}};
  for (const auto& r : rows) {
    TolbinEvent event;
    event.SetTime(r.units);
    Event message;
    FillEventMessage(event, message);
    EXPECT_EQ(message.time(), r.seconds) << r.units;
  }
}

TEST_F(TelemetryEvent, TheTimeZoneIsTheLocalOffsetInMinutes) {
  const struct {
    const char* tz;
    int minutes;
  } rows[] = {{"EST5", -300}, {"IST-5:30", 330}, {"UTC0", 0}};
  for (const auto& r : rows) {
    const scoped_tz zone(r.tz);
    Event message;
    FillEventMessage(TolbinEvent(), message);
    EXPECT_EQ(message.time_zone(), r.minutes) << r.tz;
  }
}

TEST_F(TelemetryEvent, ParametersAreOrderedByUtf16CodeUnits) {
  TolbinEvent event;
  for (const wchar_t* key : {L"b", L"a", L"\uFFFD", L"\U0001F600"}) event.GetParams()[key] = ParamValue{};
  Event message;
  FillEventMessage(event, message);
  std::vector<std::string> keys;
  for (const auto& p : message.params()) keys.push_back(p.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}));
}

}  // namespace
