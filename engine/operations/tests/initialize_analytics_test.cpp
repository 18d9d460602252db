// The run's analytics object as the engine's initialisation makes it: over a machine that names the test's
// telemetry collector, what of the run's events reaches the collector with the run's identity once the
// process object shuts down, how long the end of the run waits for the telemetry client, and that the
// analytics modules leave the run's log file alone afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/files/operations/file_content.h"
#include "engine/operations/tests/operations_fixture.h"
#include "framework/mi/implementations.h"
#include "products/identity/this_product.h"
#include "framework/settings/src/property/settings.h"
#include "settings/product_paths/product_paths.h"
#include "telemetry/client/module/tolbin_client_module.h"
#include "telemetry/events/event.h"
#include "telemetry/events/module.h"
#include "telemetry/installer/event_manager.h"
#include "telemetry/installer/identity.h"
#include "tests/support/network/telemetry_collector.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"

namespace plx::mervik::testing {
namespace {

namespace tn = plx::testing::net;
using Id = std::vector<std::uint32_t>;

constexpr const char* kCollectorAddress = "192.0.2.77";

// A consumer that tells when its first event came.
class Arrivals final : public mi::Exportable<event_manager::IEventConsumer> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "Arrivals"; }
  void OnNewProductIdentity(const std::shared_ptr<const event_manager::IProductIdentity>&) override {}
  void OnNewUserIdentity(std::int32_t, const std::shared_ptr<const event_manager::IUserIdentity>&) override {}
  void OnCloseSession(std::int32_t) override {}
  void OnNewEvent(const std::shared_ptr<const event_manager::IEvent>&) override {
    if (!told_.exchange(true)) arrived.set_value();
  }
  void OnFlush() override {}
  void OnClose() override {}

  std::promise<void> arrived;

 private:
  std::atomic<bool> told_{false};
};

std::shared_ptr<event_manager::EventImpl> Event(event_manager::EventType type, std::int32_t data_type = 1) {
  auto event = std::make_shared<event_manager::EventImpl>();
  event->SetType(type);
  event->SetData(data_type, 0, std::vector<std::uint8_t>{});
  return event;
}


// A process object on a machine whose "collector.dorad.test" (config.def's telemetry host of both record
// formats) is the test's collector, at `scale()` times real time.
class InitializeAnalytics : public OperationsTest {
 protected:
  virtual double scale() const { return 1; }
  // More lines of config.def's telemetry section.
  virtual std::string TolbinOptions() const { return ""; }
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = scale();
    p.document["network"]["endpoints"][kCollectorAddress] = "127.0.0.1:" + std::to_string(collector.port());
    p.document["network"]["trusted_roots"].append("roots/test-ca.pem");
    return p;
  }
  void SetUp() override {
    OperationsTest::SetUp();
    tn::install_test_authority(machine().root(), "roots/test-ca.pem");
    const std::string hosts = std::string(kCollectorAddress) + " collector.dorad.test\r\n";
    files::set_file_content(L"C:\\Windows\\System32\\drivers\\etc\\hosts", hosts.data(), hosts.size(),
                            files::content_create_always);
    const std::string config = "[Analytics.Tolbin]\r\nHostName=collector.dorad.test\r\n" + TolbinOptions() +
                               "[Analytics.Tolbin.v4]\r\nHostName=collector.dorad.test\r\n";
    files::set_file_content(L"C:\\Settings\\Defs\\config.def", config.data(), config.size(),
                            files::content_create_always);
    // The analytics modules write their debug lines (the manager's dumps among them).
    ASSERT_EQ(settings::AcquireSettingsModule()->SetPropertyInt32(
                  settings::PropertyPath(L"pxcfg://settings/Common/DebugLogging"), 1),
              0);
    // An update whose installed version is 26.1.2834.
    storage().installed_version = (26u << 24) | (1u << 16) | 2834u;
    ini().guid = L"GUID-7";
    process().pkg_engine()->FindOrCreatePart(L"program");
    Start(1, 1);
  }
  void TearDown() override {
    OperationsTest::TearDown();
    plx::testing::expect_server_satisfied(collector.server());
  }

  // The run's "\Logs\event_manager.log" in the persistent data folder ("" while there is none).
  std::string LogText() const {
    const std::wstring path = PersistentDataFolder() + L"\\Logs\\event_manager.log";
    std::string relative(path.begin() + 3, path.end());  // below "C:\"
    std::ifstream in(machine().host_c(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void Send(const std::shared_ptr<event_manager::IEvent>& event) {
    ASSERT_TRUE(storage().GetEventManager());
    storage().GetEventManager()->GetEventManager()->SendEvent(event);
  }
  // The event ids of every record the collector got, in order.
  std::vector<Id> ArrivedIds() const {
    std::vector<Id> ids;
    for (const auto& envelope : collector.v3_envelopes()) {
      for (const auto& record : envelope.record()) {
        for (const auto& e : record.event()) ids.emplace_back(e.type().begin(), e.type().end());
      }
    }
    return ids;
  }

  tn::telemetry_collector collector{tn::test_certificates().good};
};

TEST_F(InitializeAnalytics, TheRunsTranslatedEventsReachTheCollectorWithItsIdentityAtShutdown) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  ASSERT_TRUE(process().Initialize(nullptr));
  ASSERT_TRUE(storage().GetEventManager());
  ASSERT_TRUE(storage().GetEventManager()->GetClient());
  const std::wstring machine_id = storage().machine_id;
  ASSERT_EQ(machine_id.size(), 64u);

  const auto identity = std::make_shared<antivirus::events::Identity>(storage());
  std::wstring description;
  int build = 0;
  EXPECT_TRUE(identity->GetProductDescription(description));
  EXPECT_EQ(description, L"26.1.2834");
  EXPECT_TRUE(identity->GetInternalVersion(build));
  EXPECT_EQ(build, 2834);

  // The installer's table, its (1, 3, x) rule and the consumer's id for any other second number; the hits
  // and the other products' events are nobody's.
  for (const auto& event : {Event({1, 1, 15}), Event({1, 3, 7}), Event({1, 1, 5}), Event({1, 13, 2}, 21),
                            Event({2, 0, 0}), Event({1, 2, 1}), Event({1, -1, 1})}) {
    Send(event);
  }
  process().Shutdown();

  EXPECT_EQ(ArrivedIds(), (std::vector<Id>{{1, 5}, {1, 13, 7}, {1, 21, 13, 2}}));
  const auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  ASSERT_EQ(envelopes[0].record_size(), 1);
  const auto& record = envelopes[0].record(0);
  EXPECT_EQ(record.product().code(), 1);
  EXPECT_EQ(record.product().variant(), static_cast<int>(branding::GetThisProduct().product));
  EXPECT_EQ(record.product().version(), "26.1.2834");
  EXPECT_EQ(record.product().internal_version(), 2834);
  EXPECT_EQ(record.identity().hwid(), std::string(machine_id.begin(), machine_id.end()));
  EXPECT_EQ(record.identity().guid(), "GUID-7");
}

TEST_F(InitializeAnalytics, ARepeatedInitialisationEndsTheEarlierObjectAndKeepsTheLogFile) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  ASSERT_TRUE(process().Initialize(nullptr));
  const std::weak_ptr<::EventManager> first = storage().GetEventManager();
  ASSERT_TRUE(process().Initialize(nullptr));
  EXPECT_TRUE(first.expired());
  ASSERT_TRUE(storage().GetEventManager());
  Send(Event({1, 1, 15}));
  process().Shutdown();
  EXPECT_EQ(ArrivedIds(), (std::vector<Id>{{1, 5}}));
  // The second object's dumps went to the file: the first one's end did not detach it.
  EXPECT_NE(LogText().find("Event: 1.1.15"), std::string::npos) << LogText();
}

TEST_F(InitializeAnalytics, AfterTheRunTheAnalyticsModulesWriteNothingMoreIntoTheLogFile) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  ASSERT_TRUE(process().Initialize(nullptr));
  Send(Event({1, 1, 15}));
  Send(Event({2, 0, 0}));
  process().Shutdown();
  const std::string after_run = LogText();
  // The manager's dump, the telemetry consumer's and the telemetry client's lines went to the file.
  for (const char* line : {"Event: 1.1.15", "Event 2.0.0 dropped. It was not translated.",
                           "plx::tolbin_client::TolbinStandAloneSender::Close"}) {
    EXPECT_NE(after_run.find(line), std::string::npos) << line << "\n" << after_run;
  }

  // What made lines in the file during the run makes none now: a manager, its event and a client's close.
  {
    const auto manager = event_manager::ModuleInterface().Acquire()->CreateEventManager();
    const auto arrivals = std::make_shared<Arrivals>();
    manager->AddConsumer(arrivals);
    manager->SendEvent(Event({1, 1, 4}));
    arrivals->arrived.get_future().wait();  // dumped before it is handed on
  }
  {
    const auto client = tolbin_client::ModuleInterface().Acquire()->CreateClient(L"");
    client->Close();
    EXPECT_TRUE(client->WaitForAllCurrentlyRunningTasks(threading::infinite));
  }
  EXPECT_EQ(LogText(), after_run);
}

// The end of the run waits for the client's last send: a collector that answers at once is not cancelled.
TEST_F(InitializeAnalytics, ASendThatEndsWithinTheGraceIsNotCancelled) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  ASSERT_TRUE(process().Initialize(nullptr));
  Send(Event({1, 1, 15}));
  process().Shutdown();
  EXPECT_EQ(ArrivedIds(), (std::vector<Id>{{1, 5}}));
  EXPECT_EQ(LogText().find("CancelAllPendingOperations"), std::string::npos) << LogText();
}

// The grace of 10 machine seconds passes in a tenth of a real one here, and the client's periodic send (its
// first after a minute, then every minute) comes every 0.6 real seconds.
class InitializeAnalyticsScaled : public InitializeAnalytics {
 protected:
  double scale() const override { return 100; }
  std::string TolbinOptions() const override { return "SendingPeriodSeconds=60\r\n"; }
};

TEST_F(InitializeAnalyticsScaled, ACollectorHoldingItsAnswerIsCancelledAndTheShutdownWaitsForTheSend) {
  tn::answer held = tn::telemetry_collector::v3_ack();
  held.held = true;
  collector.expect_posts(tn::telemetry_collector::v3_path, {held});
  ASSERT_TRUE(process().Initialize(nullptr));
  Send(Event({1, 1, 15}));
  // A periodic send posts the record before the run ends and waits for the held answer.
  ASSERT_TRUE(collector.server().wait_for_requests(1, 100000));

  std::atomic<bool> ended{false};
  std::thread shutdown([&] {
    process().Shutdown();
    ended = true;
  });
  // The grace passes while the answer is held: the client's pending work is cancelled, and the end of the
  // run goes on waiting for the send in flight.
  const auto cancelled = [&] { return LogText().find("CancelAllPendingOperations") != std::string::npos; };
  while (!cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(ended.load());
  collector.server().release_held();
  shutdown.join();
  EXPECT_NE(LogText().find("Tolbin record sent successfully (events: 1.5)."), std::string::npos) << LogText();
}

}  // namespace
}  // namespace plx::mervik::testing
