#include "base/log/message_stream.h"

#include <gtest/gtest.h>

#include <exception>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace log = plx::log;
using log::testing::calls;
using log::testing::written_call;

int inserted_count = 0;

// A value whose insertion is observable.
struct counted {};
std::ostream& operator<<(std::ostream& out, const counted&) {
  ++inserted_count;
  return out << "counted";
}

// Stands for the cancellation of a task: outside the std::exception hierarchy.
class stop_request : public plx::exceptions::special_handling_exception_base {};

const log::LogSite site("settings", "0F0F0F0F", 77);
const std::string at = "settings|0F0F0F0F:77";

class MessageStreams : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    calls().clear();
    inserted_count = 0;
    log::testing::process_logger()->threshold = log::debug;
  }
};

TEST_F(MessageStreams, InsertionsBecomeOneEntry) {
  const std::wstring wide = L"\u00e9t\u00e9 \U0001F600";
  log::MessageStream(log::warning, site) << "copied " << 3 << ' ' << std::string("files") << " to " << wide
                                         << L'!' << L" " << -4 << 5u << ' ' << 1.5 << ' ' << 9000000000LL << ' '
                                         << true << std::hex << ' ' << 255 << ' ' << 4096u << std::dec << ' '
                                         << std::setw(4) << 7 << counted{};
  EXPECT_EQ(calls(), (std::vector<written_call>{
                         {"Log", 5, at,
                          "copied 3 files to \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80! -45 1.5 9000000000 1 ff 1000    "
                          "7counted",
                          {}, {}},
                     }));
}

TEST_F(MessageStreams, DisabledStreamCollectsAndConvertsNothing) {
  log::testing::process_logger()->threshold = log::error;
  {
    log::MessageStream stream(log::warning, site);
    EXPECT_FALSE(stream.enabled());
    stream << "a" << counted{} << L"wide" << 1 << 2u << 3.0 << std::hex << 4 << counted{} << std::string("b")
           << plx::exceptions::error(1, "x") << std::make_exception_ptr(7) << counted{};
  }
  EXPECT_EQ(inserted_count, 0);
  EXPECT_TRUE(calls().empty());
}

TEST_F(MessageStreams, StreamWithoutLoggerIsNeverEnabled) {
  log::MessageStream(nullptr, log::fatal, site) << counted{};
  log::logging_base::empty_logger empty;
  empty.CreateStream(log::fatal, site) << counted{};
  EXPECT_EQ(inserted_count, 0);
  EXPECT_TRUE(calls().empty());
}

TEST_F(MessageStreams, NothingInsertedStillWritesAnEmptyEntry) {
  { log::MessageStream stream(log::info, site); }
  EXPECT_EQ(calls(), (std::vector<written_call>{{"Log", 2, at, "", {}, {}}}));
}

struct pointer_case {
  const char* name;
  std::exception_ptr held;
  const char* text;  // what the stream collects before the pointer
  std::string message;
};

TEST_F(MessageStreams, ExceptionPointersAddTheirDescription) {
  const pointer_case cases[] = {
      {"standard", std::make_exception_ptr(plx::exceptions::error(5, "denied")), "open", "open\ndescribed: denied"},
      {"special", std::make_exception_ptr(stop_request()), "wait", "wait\nException: (anonymous namespace)::stop_request"},
      {"integer", std::make_exception_ptr(42), "run", "run\nException: Unknown"},
      {"empty pointer", std::exception_ptr(), "plain", "plain"},
      {"nothing collected", std::make_exception_ptr(13), "", "Exception: Unknown"},
  };
  for (const pointer_case& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    log::MessageStream(log::error, site) << c.text << c.held;
    EXPECT_EQ(calls(), (std::vector<written_call>{{"Log", 7, at, c.message, {}, {}}}));
  }
}

TEST_F(MessageStreams, AnInsertedExceptionWinsOverAnExceptionPointer) {
  const plx::exceptions::error first(1, "first");
  const plx::exceptions::error last(2, "last");
  log::MessageStream(log::error, site) << "while " << first << std::make_exception_ptr(7) << "copying" << last;
  EXPECT_EQ(calls(), (std::vector<written_call>{{"LogException", 7, at, "while copying", {}, "last"}}));
}

TEST_F(MessageStreams, StreamOfAGivenLoggerAsksThatLogger) {
  auto other = std::make_shared<log::testing::recording_logger>();
  other->threshold = log::fatal;
  log::MessageStream(other, log::fatal, site) << "to the other";
  log::MessageStream(other, log::error, site) << "below its threshold";
  EXPECT_EQ(calls(), (std::vector<written_call>{{"Log", 8, at, "to the other", {}, {}}}));
}

}  // namespace
