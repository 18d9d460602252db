// The web-analytics consumer against a strict HTTPS server standing for "analytics.dorad.test" (the hosts
// file's 192.0.2.91, which the machine's address map sends to the server), fed by an event manager of its own
// or called directly: what reaches the server, what the log holds, sampling and the translators' order, the
// machine's connectivity, and closing.
#include "telemetry/webanalytics/consumer/interfaces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/mi/wrong_ifc_version.h"
#include "platform/windows.h"
#include "telemetry/events/module.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/webanalytics/tests/support/analytics_service.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace ga = plx::event_manager::google_analytics;
namespace em = plx::event_manager;
namespace tn = plx::testing::net;
using plx::log::testing::calls_snapshot;
using plx::webanalytics::testing::AnalyticsService;
using plx::webanalytics::testing::TestTranslator;

tn::answer Status(int status) {
  tn::answer a;
  a.status = status;
  return a;
}

// The first two numbers are the category and action under which translators can be registered; the
// third is free for a test to tell events apart.
std::shared_ptr<em::IEvent> Event(std::int32_t first, std::int32_t second, std::int32_t third) {
  std::shared_ptr<em::IEvent> event = em::ModuleInterface().Acquire()->CreateEvent();
  event->SetType({first, second, third});
  return event;
}

// Sets answers_sampling too, because a hit needs a sampling answer as well as a text. A test that
// builds its translator from a lambda sets the flag itself or adds one of these.
std::shared_ptr<TestTranslator> Answering(const std::string& text) {
  auto translator = std::make_shared<TestTranslator>([text](const em::IEvent&) { return text; });
  translator->answers_sampling = true;
  return translator;
}

// Each test gets a machine whose address map leads the analytics host to a local server. Derived
// fixtures change the setup through Endpoint, which replaces the server's address, and Adjust,
// which edits the finished profile. Tests either go through Deliver or call the consumer directly
// and then close it themselves.
class ConsumerTest : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    // Real time: the close's grace of 5 seconds must never cut short a request that is merely slow.
    p.time_scale = 1;
    service.AddTo(p, Endpoint());
    // Runs last, so a derived fixture can override anything set before it.
    Adjust(p);
    return p;
  }
  virtual std::string Endpoint() const { return {}; }
  virtual void Adjust(plx::platform::machine_profile&) const {}

  void SetUp() override {
    machine_test::SetUp();
    AnalyticsService::Install(machine().root());
    // Successful hits are logged at debug level, so a higher threshold would hide the lines that
    // the tests count.
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
    // The record of log calls is shared between threads, hence the lock. Clearing it drops the
    // lines written during setup, so each test sees its own.
    const std::lock_guard<std::mutex> guard(plx::log::testing::calls_lock());
    plx::log::testing::calls().clear();
  }
  void TearDown() override {
    // Checked while the machine is still up; this is also where a test that got fewer requests
    // than it announced fails.
    plx::testing::expect_server_satisfied(server);
    machine_test::TearDown();
  }

  static std::shared_ptr<ga::IEventConsumer> NewConsumer(std::uint64_t sampling_id = 0) {
    return ga::ModuleInterface().Acquire()->CreateEventConsumer(sampling_id);
  }
  // Delivers `events` through a manager of the consumer's own; returns once the manager closed the consumer.
  static void Deliver(const std::shared_ptr<ga::IEventConsumer>& consumer,
                      const std::vector<std::shared_ptr<em::IEvent>>& events) {
    const std::shared_ptr<em::IEventManager> manager = em::ModuleInterface().Acquire()->CreateEventManager();
    const auto witness = std::make_shared<em::testing::RecordingConsumer>();
    manager->AddConsumer(consumer);
    manager->AddConsumer(witness);
    for (const auto& event : events) manager->SendEvent(event);
    // The witness comes after the consumer: once it has every event, so has the consumer.
    witness->WaitFor(events.size());
    // Closing lets the queued hits finish, so a test may look at the server and the log right
    // after Deliver without waiting.
    manager->RemoveConsumer(consumer);
  }
  static std::vector<plx::log::testing::written_call> ConsumerLines() {
    std::vector<plx::log::testing::written_call> lines;
    for (const auto& call : calls_snapshot()) {
      // The 8 characters are the component name and the bar after it; lines of other components,
      // such as the event manager's, are left out.
      if (call.site.compare(0, 8, "evnt_ga|") == 0) lines.push_back(call);
    }
    return lines;
  }

  // Mutable because profile() is const and still has to use the service.
  mutable AnalyticsService service;
  // Refers into the service, so it is declared after it.
  tn::update_server& server = service.server;
};

TEST_F(ConsumerTest, WithoutTranslatorsNothingIsSentOrLogged) {
  Deliver(NewConsumer(), {Event(1, 2, 1), Event(7, 7, 7)});
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(ConsumerLines().empty());
}

// The rows expect this rule: a divisor of 0 or less sends nothing, a bucket not below the divisor
// sends everything, and otherwise the sampling id modulo the divisor must equal the bucket. With
// 10 and 3, the ids 13, 23 and 3 are sent, and 14 is not, as 14 % 10 = 4.
TEST_F(ConsumerTest, TheSamplingAnswerDecidesWhetherTheHitIsSent) {
  const struct {
    std::int32_t divisor, bucket;
    std::uint64_t sampling_id;
    bool sent;
  } rows[] = {
      {1, 0, 7, true},   {0, 0, 0, false},  {-1, 0, 0, false}, {5, 5, 1, true},  {5, 9, 1, true},
      {10, 3, 13, true}, {10, 3, 23, true}, {10, 3, 14, false}, {10, 3, 3, true},
  };
  int expected = 0;
  for (const auto& row : rows) expected += row.sent ? 1 : 0;
  // Six of the nine rows are to be sent. The server must know the number before the first request.
  service.Expect({Status(200)}, expected);
  std::vector<std::string> sent;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string text = "row=" + std::to_string(i);
    auto translator = Answering(text);
    translator->divisor = rows[i].divisor;
    translator->bucket = rows[i].bucket;
    // The sampling id is fixed when a consumer is made, so each row needs a new one.
    const auto consumer = NewConsumer(rows[i].sampling_id);
    consumer->AddTranslator(translator);
    Deliver(consumer, {Event(1, 2, 1)});
    if (rows[i].sent) sent.push_back(text);
    // A hit that is sampled out must not even be translated.
    EXPECT_EQ(translator->translate_calls.load(), rows[i].sent ? 1 : 0) << text;
  }
  // Compares the order too, which is fixed because each row's consumer is closed before the next
  // one starts.
  EXPECT_EQ(service.Bodies(), sent);
  // Being sampled out is a normal outcome and must not leave a warning or an error.
  for (const auto& line : ConsumerLines()) {
    EXPECT_EQ(line.level, plx::log::level::debug) << line.text << " " << line.exception;
  }
}

// Translators are asked from the narrowest registration to the widest: category and action, then
// category, then general. Within one registration they are asked in the order they were added, and
// an empty text passes the event on.
TEST_F(ConsumerTest, TheFirstTranslatorWithATextWinsAndAThrowingOneIsPassedOver) {
  service.Expect({Status(200)}, 3);
  const auto consumer = NewConsumer();
  // Registered in the reverse of the order in which they are asked.
  auto general = Answering("from=general");
  auto category = Answering("from=category");
  auto first = std::make_shared<TestTranslator>([](const em::IEvent& e) {
    return e.GetType().third == 1 ? std::string("from=first") : std::string();
  });
  auto second = Answering("from=second");
  // Breaks only for events whose third number is 3 and passes on the others with an empty text.
  auto thrower = std::make_shared<TestTranslator>([](const em::IEvent& e) -> std::string {
    if (e.GetType().third == 3) throw std::runtime_error("translator broke");
    return {};
  });
  consumer->AddTranslator(general);
  consumer->AddTranslator(1, category);
  // Added before the other two of (1, 2), so it is asked first and its exception falls ahead of
  // the translators that could still answer.
  consumer->AddTranslator(1, 2, thrower);
  consumer->AddTranslator(1, 2, first);
  consumer->AddTranslator(1, 2, second);
  first->answers_sampling = true;
  // (1,2,1): the first (category, action) text; (1,2,2): the second one's; (1,5,1): the category's.
  Deliver(consumer, {Event(1, 2, 1), Event(1, 2, 3), Event(1, 5, 1)});
  EXPECT_EQ(service.Bodies(), (std::vector<std::string>{"from=first", "from=second", "from=category"}));
  // The category translator already had a text for (1, 5, 1), so the general one is never reached.
  EXPECT_EQ(general->translate_calls.load(), 0);
  EXPECT_EQ(category->translate_calls.load(), 1);
  // Asked only for (1, 2, 3), where the thrower failed and the first one had no text; for (1, 2,
  // 1) the first one had already answered.
  EXPECT_EQ(second->translate_calls.load(), 1);
  // The thrower's failure is one error line, and the event still found its text.
  int errors = 0;
  for (const auto& line : ConsumerLines()) {
    if (line.level == plx::log::level::error) {
      ++errors;
      EXPECT_EQ(line.exception, "translator broke");
    }
  }
  EXPECT_EQ(errors, 1);
  // With no tracking id of a translator, the default one is passed.
  EXPECT_EQ(first->last_tracking_id, "UA-1000001-1");
}

TEST_F(ConsumerTest, ATrackingIdOfATranslatorIsPassedToTranslate) {
  service.Expect({Status(200)}, 1);
  const auto consumer = NewConsumer();
  auto translator = Answering("t=1");
  // Takes the place of the default id that the test above sees when no translator gives one.
  translator->tracking_id = "UA-9-9";
  consumer->AddTranslator(translator);
  Deliver(consumer, {Event(1, 2, 1)});
  EXPECT_EQ(translator->last_tracking_id, "UA-9-9");
}

// Each of the three overloads is tried, since a version check missing from one would let the
// translator in by that way.
TEST_F(ConsumerTest, ATranslatorOfAnotherVersionIsRefused) {
  const auto consumer = NewConsumer();
  const auto old = std::make_shared<TestTranslator>(TestTranslator::Text{}, 5);
  EXPECT_THROW(consumer->AddTranslator(old), plx::WrongIfcVersion);
  EXPECT_THROW(consumer->AddTranslator(1, old), plx::WrongIfcVersion);
  EXPECT_THROW(consumer->AddTranslator(1, 2, old), plx::WrongIfcVersion);
  // No manager ever owned this consumer, so the test closes it itself.
  consumer->OnClose();
}

TEST_F(ConsumerTest, EachHitIsOnePostOfItsTextAndItsStatusIsLogged) {
  // 200 and 299 are the ends of the success range, and 300 is the first status beyond it. Four
  // events must give exactly four requests, so a failed status is not retried.
  const int statuses[] = {200, 299, 300, 404};
  std::vector<tn::answer> answers;
  for (int status : statuses) answers.push_back(Status(status));
  service.Expect(answers, 4);
  const auto consumer = NewConsumer();
  int n = 0;
  // The running number shows which hit a body belongs to. The "%20" must arrive unchanged, which
  // shows that the text is not encoded again.
  consumer->AddTranslator(std::make_shared<TestTranslator>([&n](const em::IEvent&) {
    return "v=1&n=" + std::to_string(++n) + "&x=a%20b";
  }));
  consumer->AddTranslator(Answering(""));  // answers the sampling only
  Deliver(consumer, {Event(1, 2, 1), Event(1, 2, 1), Event(1, 2, 1), Event(1, 2, 1)});

  const auto requests = server.requests();
  // Asserted rather than expected, because the loop below indexes both lists up to 4.
  ASSERT_EQ(requests.size(), 4u);
  std::vector<plx::log::testing::written_call> lines = ConsumerLines();
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string text = "v=1&n=" + std::to_string(i + 1) + "&x=a%20b";
    EXPECT_EQ(requests[i].body, text);
    // The hit goes out without a content type, unlike the JSON posts of the measurement-protocol
    // sender.
    EXPECT_FALSE(requests[i].has_header("Content-Type"));
    const bool ok = statuses[i] < 300;
    EXPECT_EQ(lines[i].level, ok ? plx::log::level::debug : plx::log::level::warning);
    EXPECT_EQ(lines[i].text, std::string("https://analytics.dorad.test ") + (ok ? "succeeded" : "failed") +
                                 " with status " + std::to_string(statuses[i]) + ".\n\tPayload: " + text);
  }
}

class RefusedConsumerTest : public ConsumerTest {
  // Nothing listens on this port, so the connection itself fails and no HTTP status ever exists.
  std::string Endpoint() const override { return "127.0.0.1:" + std::to_string(tn::update_server::refusing_port()); }
};

// A connection failure is logged as info, without status or payload, while an answer with a bad
// status is a warning. One line for one event also shows that the hit is not tried again.
TEST_F(RefusedConsumerTest, AHostThatRefusesCostsTheHitAndOneInfoLine) {
  const auto consumer = NewConsumer();
  consumer->AddTranslator(Answering("v=1"));
  Deliver(consumer, {Event(1, 2, 1)});
  const auto lines = ConsumerLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, plx::log::level::info);
  EXPECT_EQ(lines[0].text, "plx::event_manager::google_analytics::EventConsumerImpl::Send: Event sending failed.");
}

class OfflineConsumerTest : public ConsumerTest {
  // Makes the machine report that it has no connection, although the server could still be
  // reached.
  void Adjust(plx::platform::machine_profile& p) const override { p.document["network"]["connectivity"] = 0; }
};

TEST_F(OfflineConsumerTest, NoInternetDropsTheHitWithoutALine) {
  const auto consumer = NewConsumer();
  auto translator = Answering("v=1");
  consumer->AddTranslator(translator);
  Deliver(consumer, {Event(1, 2, 1)});
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(ConsumerLines().empty());
  // The connection is checked before any translator is asked, so an offline machine does no
  // sampling or translation work.
  EXPECT_EQ(translator->sampling_calls.load(), 0);
}

class UnregisteredListConsumerTest : public ConsumerTest {
  // Here the state cannot be queried at all, which is a different case from a state that says
  // offline.
  void Adjust(plx::platform::machine_profile& p) const override {
    p.document["network"]["connectivity"] = "unregistered";
  }
};

// Not knowing the state must not stop the hits: only a clear "offline" drops them.
TEST_F(UnregisteredListConsumerTest, AMachineWithoutTheNetworkListCountsAsOnline) {
  service.Expect({Status(200)}, 1);
  const auto consumer = NewConsumer();
  consumer->AddTranslator(Answering("v=1"));
  Deliver(consumer, {Event(1, 2, 1)});
  EXPECT_EQ(service.Bodies(), std::vector<std::string>{"v=1"});
}

// Calls the consumer directly, because a manager would stop delivering once it had removed the
// consumer.
TEST_F(ConsumerTest, AfterCloseIdentitiesAreIgnoredEventsRefusedAndTranslatorsAccepted) {
  const auto consumer = NewConsumer();
  auto translator = Answering("");
  consumer->AddTranslator(translator);
  const auto identity = std::make_shared<em::testing::FakeProductIdentity>();
  consumer->OnNewProductIdentity(identity);
  consumer->OnClose();
  // Read only after the close, by which time the queued work is done, so the count needs no wait
  // of its own.
  EXPECT_EQ(translator->product_identities.load(), 1);
  consumer->OnNewProductIdentity(identity);
  // Caught by hand instead of with EXPECT_THROW, so that the message can be compared; the failure
  // line covers the case where nothing is thrown.
  try {
    consumer->OnNewEvent(Event(1, 2, 1));
    ADD_FAILURE() << "an event after the close was taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Event manager: Event sent after Google Analytics consumer was closed.");
  }
  // Has no check of its own: the test fails here only if the call throws.
  consumer->AddTranslator(Answering("late"));
  EXPECT_EQ(translator->product_identities.load(), 1);
}

TEST_F(ConsumerTest, IdentitiesReachEveryTranslatorAndTheSettingsReachTheTransport) {
  const auto consumer = NewConsumer();
  EXPECT_EQ(consumer->GaInterfaceVersion(), 3u);
  EXPECT_EQ(consumer->InterfaceVersion(), em::IEventConsumer::interface_version);
  std::vector<std::shared_ptr<TestTranslator>> translators;
  // The three are registered in the three possible ways. Identities belong to no category, so each
  // translator must get each identity exactly once.
  for (int i = 0; i < 3; ++i) translators.push_back(std::make_shared<TestTranslator>());
  consumer->AddTranslator(translators[0]);
  consumer->AddTranslator(4, translators[1]);
  consumer->AddTranslator(4, 1, translators[2]);
  consumer->OnNewProductIdentity(std::make_shared<em::testing::FakeProductIdentity>());
  consumer->OnNewUserIdentity(3, em::ModuleInterface().Acquire()->CreateUserIdentity(L"u"));

  EXPECT_EQ(consumer->GetConsumerValue(), 0);
  consumer->SetConsumerValue(3);
  EXPECT_EQ(consumer->GetConsumerValue(), 3);
  try {
    // Empty settings are refused with an exception, and the check after it shows that the consumer
    // still has usable ones.
    consumer->SetHttpSettings(nullptr);
    ADD_FAILURE() << "empty settings were taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Settings of HttpMessageHandler cannot be null!");
  }
  EXPECT_NE(consumer->GetHttpSettings(), nullptr);
  auto proxy = std::make_shared<plx::net::ProxySettings>();
  proxy->ProxyType = 2;
  consumer->SetProxySettings(proxy);
  // The same object must come back, not an equal copy.
  EXPECT_EQ(consumer->GetProxySettings(), proxy);
  consumer->OnClose();
  for (const auto& translator : translators) {
    EXPECT_EQ(translator->product_identities.load(), 1);
    EXPECT_EQ(translator->user_identities.load(), 1);
  }
}

using ClosingConsumerTest = ConsumerTest;

// The events are handed over directly and the close follows at once, so most hits are probably
// still waiting then. All ten requests must have reached the server when OnClose returns.
TEST_F(ClosingConsumerTest, CloseWaitsForEveryQueuedHit) {
  service.Expect({Status(200)}, 10);
  const auto consumer = NewConsumer();
  consumer->AddTranslator(Answering("v=1"));
  for (int i = 0; i < 10; ++i) consumer->OnNewEvent(Event(1, 2, 1));
  consumer->OnClose();
  EXPECT_EQ(server.requests().size(), 10u);
}

TEST_F(ClosingConsumerTest, CloseCancelsARequestThatStallsForFiveSeconds) {
  tn::answer held = Status(200);
  // The server takes the request but keeps its answer back until release_held.
  held.held = true;
  service.Expect({held}, 1);
  const auto consumer = NewConsumer();
  consumer->AddTranslator(Answering("v=1"));
  consumer->OnNewEvent(Event(1, 2, 1));
  // The request must be under way before the close; otherwise the test could measure a hit that
  // was still in the queue.
  ASSERT_TRUE(server.wait_for_requests(1));
  const auto start = std::chrono::steady_clock::now();
  consumer->OnClose();
  // The grace is 5 seconds; the bound is 100 ms lower to allow for timer inaccuracy. Only a close
  // that gives up too early fails here.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
  // Released only now, so the close cannot have ended because an answer came.
  server.release_held();
  const auto lines = ConsumerLines();
  // A cancelled request leaves the same single line as a refused connection.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "plx::event_manager::google_analytics::EventConsumerImpl::Send: Event sending failed.");
}

}  // namespace
