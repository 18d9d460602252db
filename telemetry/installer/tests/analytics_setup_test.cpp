// The installer's analytics of one run: the translator's table and rules, the identity's answers over the
// setup data, and the analytics object over the real telemetry client and the collector (one process per
// case): what of a run's events reaches the collector, with the identity, once the object is gone.
#include "telemetry/installer/event_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offers/local_storage.h"
#include "telemetry/client/module/tests/support/client_fixture.h"
#include "telemetry/events/event.h"
#include "telemetry/installer/default_tolbin_translator.h"
#include "telemetry/installer/identity.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::event_manager;
using plx::antivirus::events::DefaultTolbinTranslator;
using Id = plx::tolbin_client::EventType;
namespace tn = plx::testing::net;

std::shared_ptr<EventImpl> Event(EventType type, std::int32_t data_type = 1) {
  auto event = std::make_shared<EventImpl>();
  event->SetType(type);
  event->SetData(data_type, 0, std::vector<std::uint8_t>{});
  return event;
}

class AnalyticsSetup : public plx::tolbin_client::testing::client_test {};

TEST_F(AnalyticsSetup, TheTranslatorMapsItsTableAndLeavesTheHitsAlone) {
  DefaultTolbinTranslator translator;
  const struct {
    EventType type;
    std::int32_t data_type;
    Id id;  // empty: not translated
  } cases[] = {
      {{1, 1, 15}, 1, {1, 5}},     {{1, 1, 4}, 1, {1, 1, 4}},  {{1, 1, 19}, 1, {1, 10}},
      {{1, 1, 5}, 1, {}},          {{1, 3, 7}, 1, {1, 13, 7}}, {{1, 13, 2}, 21, {1, 21, 13, 2}},
      {{2, 0, 0}, 1, {}},          {{1, 2, 1}, 1, {}},         {{1, -1, 1}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type.first << "." << c.type.second << "." << c.type.third);
    const auto result = translator.Translate(Event(c.type, c.data_type));
    if (c.id.empty()) {
      EXPECT_EQ(result.product_code, -1);
      EXPECT_FALSE(result.event);
    } else {
      // Product 1 of this brand-1 module.
      EXPECT_EQ(result.product_code, 1);
      ASSERT_TRUE(result.event);
      EXPECT_EQ(result.event->GetType(), c.id);
    }
  }
}

TEST_F(AnalyticsSetup, TheIdentityFollowsTheSetupData) {
  LocalStorage storage;
  storage.install_type = 2;
  storage.installed_version = (26u << 24) | (1u << 16) | 2834u;
  storage.new_version = (27u << 24) | 5u;
  storage.branding_product = 3;
  storage.fingerprint = L"ABCDEF";
  storage.installation_guid = L"{GUID}";
  const plx::antivirus::events::Identity identity(storage);
  int number = 0;
  std::wstring text;
  EXPECT_TRUE(identity.GetProductCode(number));
  EXPECT_EQ(number, 1);
  EXPECT_TRUE(identity.GetProductVariant(number));
  EXPECT_EQ(number, 3);
  EXPECT_TRUE(identity.GetProductDescription(text));
  EXPECT_EQ(text, L"26.1.2834");
  EXPECT_TRUE(identity.GetInternalVersion(number));
  EXPECT_EQ(number, 2834);
  EXPECT_TRUE(identity.GetHwId(text));
  EXPECT_EQ(text, L"ABCDEF");
  EXPECT_TRUE(identity.GetGuid(text));
  EXPECT_EQ(text, L"{GUID}");
  EXPECT_FALSE(identity.GetPartnerId(text));
  EXPECT_TRUE(identity.GetCustomDataIds().empty());
  // An installation reports the version being installed, read at the call.
  storage.install_type = 1;
  EXPECT_TRUE(identity.GetProductDescription(text));
  EXPECT_EQ(text, L"27.0.5");
}

TEST_F(AnalyticsSetup, TheRunsEventsReachTheCollectorWithTheRunsIdentityOnceTheObjectIsGone) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  LocalStorage storage;
  storage.install_type = 2;
  storage.installed_version = (26u << 24) | (1u << 16) | 2834u;
  storage.fingerprint = L"FP-1";
  storage.installation_guid = L"GUID-9";
  {
    EventManager analytics(storage);
    ASSERT_TRUE(analytics.GetEventManager());
    ASSERT_TRUE(analytics.GetClient());
    for (const auto& event : {Event({1, 1, 15}), Event({1, 3, 7}), Event({1, 1, 5}), Event({1, 13, 2}, 21)}) {
      analytics.GetEventManager()->SendEvent(event);
    }
  }
  std::vector<Id> ids;
  std::string hwid, guid, version;
  for (const auto& envelope : collector.v3_envelopes()) {
    for (const auto& record : envelope.record()) {
      hwid = record.identity().hwid();
      guid = record.identity().guid();
      version = record.product().version();
      for (const auto& e : record.event()) ids.push_back(Id(e.type().begin(), e.type().end()));
    }
  }
  EXPECT_EQ(ids, (std::vector<Id>{{1, 5}, {1, 13, 7}, {1, 21, 13, 2}}));
  EXPECT_EQ(hwid, "FP-1");
  EXPECT_EQ(guid, "GUID-9");
  EXPECT_EQ(version, "26.1.2834");
}

}  // namespace
