// The installer's hits reach the analytics host: the silent installation's two hits of the result page, sent
// through an event manager to a web-analytics consumer with the installer's translator, arrive at a strict
// HTTPS server standing for "analytics.dorad.test" as the translator wrote them; a hit the translator cannot
// write is not posted.
#include <gtest/gtest.h>

#include "offers/ga_installation.h"
#include "offers/tests/ga_hits_support.h"
#include "telemetry/events/module.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/installer/ga_translator.h"
#include "telemetry/webanalytics/tests/support/analytics_service.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network_fixture.h"

namespace {

using namespace plx::mervik;
using namespace plx::mervik::testing;
namespace em = plx::event_manager;
namespace ga = plx::event_manager::google_analytics;
using plx::webanalytics::testing::AnalyticsService;

class GaHitsPosted : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    // Real time: the consumer's close never cuts short a request that is merely slow.
    p.time_scale = 1;
    service.AddTo(p);
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    AnalyticsService::Install(machine().root());
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(service.server);
    machine_test::TearDown();
  }

  mutable AnalyticsService service;
};

TEST_F(GaHitsPosted, TheResultPagesHitsArePostedAsTranslated) {
  plx::testing::net::answer ok;
  service.Expect({ok}, 2);
  auto translator = std::make_shared<GaTranslator>();
  const auto consumer = ga::ModuleInterface().Acquire()->CreateEventConsumer(42);
  consumer->AddTranslator(1, 2, translator);
  const auto manager = em::ModuleInterface().Acquire()->CreateEventManager();
  const auto witness = std::make_shared<em::testing::RecordingConsumer>();
  manager->AddConsumer(consumer);
  manager->AddConsumer(witness);

  const LocalStorage store = InstallationStore();
  const auto view = CreateGaInstallationHit(kGaPageResult, store);
  const auto event = CreateGaInstallationEvent(kGaPageResult, store);
  const auto untranslatable = CreateGaHitBase(kGaPageResult, store);
  untranslatable->SetType({1, 2, 2});
  for (const auto& e : {view, untranslatable, event}) manager->SendEvent(e);
  witness->WaitFor(3);
  manager->RemoveConsumer(consumer);

  std::string main_id, installation_id;
  translator->GetTrackingId(*view, main_id);
  translator->GetTrackingId(*event, installation_id);
  EXPECT_EQ(service.Bodies(), (std::vector<std::string>{translator->Translate(*view, main_id),
                                                         translator->Translate(*event, installation_id)}));
  const Pairs posted = ParseHit(service.Bodies().at(1));
  EXPECT_EQ(Value(posted, "tid"), kGaTrackingIdMainInstallation);
  EXPECT_EQ(Value(posted, "dp"), "outro-ok");
}

}  // namespace
