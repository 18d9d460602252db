// The telemetry consumer over the real telemetry client and the collector, one process per case: which
// translator answers an event, what is sent and in which record format, what a closed consumer refuses, and a
// close that outlasts its 60 seconds.
#include "telemetry/tolbin/event_consumer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/mi/wrong_ifc_version.h"
#include "platform/windows.h"
#include "telemetry/client/module/tests/support/client_fixture.h"
#include "telemetry/events/identities.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/tolbin/interfaces.h"
#include "telemetry/tolbin/translation.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::event_manager;
using plx::tolbin_client::testing::client_test;
using plx::tolbin_client::testing::raised;
namespace tn = plx::testing::net;
using Id = plx::tolbin_client::EventType;

// The names of the translators asked, in order, from any thread.
struct AskLog {
  std::mutex lock;
  std::vector<std::string> names;
  void Add(const std::string& name) {
    const std::lock_guard<std::mutex> guard(lock);
    names.push_back(name);
  }
  std::vector<std::string> Take() {
    const std::lock_guard<std::mutex> guard(lock);
    return std::exchange(names, {});
  }
};

// Answers product `code` with the id `prefix` followed by the event's third number, or fails as told.
class TestTranslator final : public plx::mi::Exportable<tolbin::IEventTranslator> {
 public:
  enum Mode { Counts, NoCode, NoEvent, Throws };
  TestTranslator(std::string name, AskLog& log, Mode mode, std::uint32_t prefix = 0, std::int32_t code = 7)
      : name_(std::move(name)), log_(log), mode_(mode), prefix_(prefix), code_(code) {}
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "TestTranslator"; }

  tolbin::TranslationResult Translate(const std::shared_ptr<const IEvent>& event) override {
    log_.Add(name_);
    if (mode_ == Throws) throw std::runtime_error("translator " + name_ + " failed");
    const auto third = static_cast<std::uint32_t>(event->GetType().third);
    auto made = tolbin::MakeTolbinEvent(event, {prefix_, third});
    // The consumer, not the translator, chooses format 3 for data type -1.
    made->SetRecordFormat(1);
    if (mode_ == NoCode) return {-1, made};
    if (mode_ == NoEvent) return {code_, nullptr};
    return {code_, made};
  }

 private:
  std::string name_;
  AskLog& log_;
  Mode mode_;
  std::uint32_t prefix_;
  std::int32_t code_;
};

std::shared_ptr<EventImpl> Event(EventType type, std::int32_t data_type = 1) {
  auto event = std::make_shared<EventImpl>();
  event->SetType(type);
  event->SetData(data_type, 0, std::vector<std::uint8_t>{});
  return event;
}

// At real time: the client's sending schedule does not cut the test's events into several records.
class TolbinConsumer : public client_test {
 protected:
  void SetUp() override {
    client_test::SetUp();
    client = plx::tolbin_client::ModuleInterface().Acquire()->CreateClient(L"");
    consumer = tolbin::ModuleInterface().Acquire()->CreateEventConsumer(client);
  }
  void TearDown() override {
    consumer.reset();
    if (client) {
      client->Close();
      client->WaitForAllCurrentlyRunningTasks(plx::threading::infinite);
    }
    client.reset();
    client_test::TearDown();
  }
  std::shared_ptr<TestTranslator> Translator(const std::string& name, TestTranslator::Mode mode,
                                             std::uint32_t prefix = 0) {
    return std::make_shared<TestTranslator>(name, asked, mode, prefix);
  }
  static std::shared_ptr<plx::event_manager::testing::FakeProductIdentity> ProductIdentity(std::optional<int> code) {
    auto identity = std::make_shared<plx::event_manager::testing::FakeProductIdentity>();
    identity->code = code;
    identity->hw_id = L"HW-1";
    identity->guid = L"GUID-1";
    return identity;
  }
  // Closes the consumer (which waits for its tasks) and lets the client's last records go out.
  void CloseAndSend() {
    consumer->OnClose();
    client->Close();
    ASSERT_TRUE(client->WaitForAllCurrentlyRunningTasks(plx::threading::infinite));
  }
  std::vector<Id> v3_ids() const {
    std::vector<Id> ids;
    for (const auto& envelope : collector.v3_envelopes()) {
      for (const auto& record : envelope.record()) {
        for (const auto& e : record.event()) ids.push_back(Id(e.type().begin(), e.type().end()));
      }
    }
    return ids;
  }
  std::vector<Id> v4_ids() const {
    std::vector<Id> ids;
    for (const auto& envelope : collector.v4_envelopes()) {
      for (const auto& record : envelope.record()) {
        ids.push_back({static_cast<std::uint32_t>(record.event().type()),
                       static_cast<std::uint32_t>(record.event().subtype())});
      }
    }
    return ids;
  }
  static int consumer_lines(int level, const std::string& text) {
    int n = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (call.level == level && call.site.rfind("evnt_tolbin|", 0) == 0 && call.text == text) ++n;
    }
    return n;
  }

  AskLog asked;
  std::shared_ptr<plx::tolbin_client::ITolbinClient> client;
  std::shared_ptr<tolbin::IEventConsumer> consumer;
};

TEST_F(TolbinConsumer, ThePairThenTheFirstNumberThenTheGenericListAnswerAndTheAnswerIsSent) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  collector.expect_posts(tn::telemetry_collector::v4_path, {tn::telemetry_collector::v4_reply()});
  consumer->OnNewProductIdentity(ProductIdentity(7));
  consumer->AddTranslator(1, 2, Translator("pair", TestTranslator::Counts, 100));
  consumer->AddTranslator(1, Translator("first", TestTranslator::Counts, 200));
  consumer->AddTranslator(Translator("generic", TestTranslator::Counts, 300));
  consumer->OnNewEvent(Event({1, 2, 5}));
  consumer->OnNewEvent(Event({1, 3, 6}));
  consumer->OnNewEvent(Event({4, 3, 7}));
  // The Ostrel translator is asked before the generic list's own translators.
  consumer->OnNewEvent(Event({0x40000007, 3, 8}));
  // Data type -1: format 3 whatever the translator chose.
  consumer->OnNewEvent(Event({4, 3, 9}, -1));
  CloseAndSend();
  EXPECT_EQ(asked.Take(), (std::vector<std::string>{"pair", "first", "generic", "generic"}));
  EXPECT_EQ(v3_ids(), (std::vector<Id>{{100, 5}, {200, 6}, {300, 7}}));
  const std::vector<Id> v4 = v4_ids();
  EXPECT_EQ(v4, (std::vector<Id>{{3, 8}, {300, 9}}));
}

TEST_F(TolbinConsumer, ALaterTranslatorOfAStageAnswersOnlyWhenTheEarlierOnesGaveNothing) {
  plx::tolbin_client::testing::stream_logger::threshold = plx::log::level::debug;
  consumer->AddTranslator(1, Translator("code -1", TestTranslator::NoCode));
  consumer->AddTranslator(1, Translator("no event", TestTranslator::NoEvent));
  consumer->AddTranslator(1, Translator("throws", TestTranslator::Throws));
  consumer->AddTranslator(1, Translator("last", TestTranslator::NoCode));
  consumer->AddTranslator(2, Translator("other", TestTranslator::Throws));
  consumer->OnNewEvent(Event({1, 0, 1}));
  consumer->OnNewEvent(Event({4, 3, 6}));
  consumer->OnClose();
  EXPECT_EQ(asked.Take(), (std::vector<std::string>{"code -1", "no event", "throws", "last"}));
  int errors = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.level == plx::log::level::error && call.site.rfind("evnt_tolbin|", 0) == 0 &&
        call.exception == "translator throws failed") {
      ++errors;
    }
  }
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(consumer_lines(plx::log::level::debug, "Event 1.0.1 dropped. It was not translated."), 1);
  EXPECT_EQ(consumer_lines(plx::log::level::debug, "Event 4.3.6 dropped. It was not translated."), 1);
  plx::tolbin_client::testing::stream_logger::threshold = plx::log::level::info;
}

TEST_F(TolbinConsumer, AClosedConsumerRefusesEventsFlushesAndTranslatorsAndKeepsItsValue) {
  consumer->OnClose();
  EXPECT_EQ(raised([&] { consumer->OnNewEvent(Event({1, 1, 1})); }),
            "Event manager - Tolbin consumer: Event sent after tolbin consumer was closed.");
  EXPECT_EQ(raised([&] { consumer->OnFlush(); }),
            "Event manager - Tolbin consumer: Flush called after tolbin consumer was closed.");
  EXPECT_EQ(raised([&] { consumer->AddTranslator(Translator("late", TestTranslator::Counts)); }),
            "Event manager - Tolbin consumer: Translator added after tolbin consumer was closed.");
  EXPECT_EQ(raised([&] {
              consumer->OnNewProductIdentity(ProductIdentity(7));
              consumer->OnNewUserIdentity(1, std::make_shared<detail::UserIdentity>(L"u", L""));
              consumer->OnCloseSession(1);
              consumer->OnClose();
            }),
            "");
  consumer->SetConsumerValue(7);
  EXPECT_EQ(consumer->GetConsumerValue(), 7);
  EXPECT_EQ(consumer->TolbinInterfaceVersion(), 3u);
}

TEST_F(TolbinConsumer, ObjectsOfAnotherVersionAreRefusedOnTheCallersThread) {
  EXPECT_THROW(consumer->OnNewEvent(std::make_shared<plx::event_manager::testing::OldEvent>()), plx::WrongIfcVersion);
  class OldTranslator final : public plx::mi::Exportable<tolbin::IEventTranslator> {
   public:
    unsigned InterfaceVersion() const override { return 1; }
    const char* ImplementationTypeName() const noexcept override { return "OldTranslator"; }
    tolbin::TranslationResult Translate(const std::shared_ptr<const IEvent>&) override { return {}; }
  };
  EXPECT_THROW(consumer->AddTranslator(1, 2, std::make_shared<OldTranslator>()), plx::WrongIfcVersion);
  consumer->OnClose();
  EXPECT_TRUE(asked.Take().empty());
}

// A telemetry client whose Close waits until the test lets it go; everything else is the real client's.
class HeldCloseClient final : public plx::mi::Exportable<plx::tolbin_client::ITolbinClient> {
 public:
  explicit HeldCloseClient(std::shared_ptr<plx::tolbin_client::ITolbinClient> real) : real_(std::move(real)) {}
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "HeldCloseClient"; }
  void SetOptions(const std::shared_ptr<plx::tolbin_client::ITolbinClientOptions>& o) override { real_->SetOptions(o); }
  std::shared_ptr<plx::tolbin_client::ITolbinClientOptions> GetOptions() override { return real_->GetOptions(); }
  void SetClientIpAddress(const std::uint8_t* b, std::size_t n) override { real_->SetClientIpAddress(b, n); }
  void Flush() override { real_->Flush(); }
  void CloseWithoutSending() override { real_->CloseWithoutSending(); }
  void Close() override {
    std::unique_lock<std::mutex> guard(lock);
    entered = true;
    changed.notify_all();
    changed.wait(guard, [&] { return released; });
    real_->Close();
    closed = true;
  }
  bool WaitForAllCurrentlyRunningTasks(plx::threading::duration d) override {
    return real_->WaitForAllCurrentlyRunningTasks(d);
  }
  void CancelAllPendingOperations() override { real_->CancelAllPendingOperations(); }
  std::shared_ptr<plx::tolbin_client::IProductTolbinClient> GetProductClient(std::int32_t p) override {
    return real_->GetProductClient(p);
  }
  void RegisterUser(std::int32_t u, const std::shared_ptr<plx::tolbin_client::ITolbinUserIdentity>& i) override {
    real_->RegisterUser(u, i);
  }
  void CloseSession(std::int32_t u) override { real_->CloseSession(u); }

  void Release() {
    const std::lock_guard<std::mutex> guard(lock);
    released = true;
    changed.notify_all();
  }

  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  std::atomic<bool> closed{false};

 private:
  std::shared_ptr<plx::tolbin_client::ITolbinClient> real_;
};

class TolbinConsumerFastClock : public TolbinConsumer {
 protected:
  double scale() const override { return 1000; }
};

TEST_F(TolbinConsumerFastClock, ACloseThatHangsIsLeftAfterSixtySecondsAndTheDestructorWaitsForIt) {
  const auto held = std::make_shared<HeldCloseClient>(client);
  auto own = tolbin::ModuleInterface().Acquire()->CreateEventConsumer(held);
  const ULONGLONG start = GetTickCount64();
  own->OnClose();
  EXPECT_GE(GetTickCount64() - start, 60000u);
  {
    std::unique_lock<std::mutex> guard(held->lock);
    EXPECT_TRUE(held->entered);
  }
  EXPECT_FALSE(held->closed);
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    own.reset();
    destroyed = true;
  });
  // The destructor cannot return before the close task ends, which it cannot before the release.
  EXPECT_FALSE(destroyed);
  held->Release();
  destroyer.join();
  EXPECT_TRUE(held->closed);
}

}  // namespace
