// The installer's events with their data blocks, made through the event manager module.
#include "telemetry/installer/events/installer_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/events/tests/module_fixture.h"
#include "telemetry/installer/events/event_client.h"
#include "telemetry/installer/events/offer_session.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::antivirus::events {
namespace {

using event_manager::EventType;
using event_manager::IEvent;

template <class Message>
Message Decode(const IEvent& event) {
  Message message;
  EXPECT_TRUE(message.ParseFromArray(event.GetData().data(), static_cast<int>(event.GetData().size())));
  return message;
}

class InstallerEvents : public event_manager::testing::ModuleTest {
 protected:
  void TearDown() override {
    OfferSessionId().clear();
    ModuleTest::TearDown();
  }
};

TEST_F(InstallerEvents, OfferEventsNeedTheSessionIdAndCarryTheirFields) {
  EXPECT_EQ(MakeOfferEvent(1, 2, true, false), nullptr);
  EXPECT_EQ(MakeOfferResultEvent(1, 5), nullptr);
  OfferSessionId() = "{session}";

  const auto offer = MakeOfferEvent(3, 7, true, false);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->GetType(), (EventType{1, 13, 2}));
  EXPECT_EQ(offer->GetDataType(), 21);
  EXPECT_EQ(offer->GetDataVersion(), 1);
  const Offers fields = Decode<Offers>(*offer);
  EXPECT_EQ(fields.offer_run_id(), "{session}");
  EXPECT_EQ(fields.product_id(), 3u);
  EXPECT_EQ(fields.offer_reasons(), 7u);
  EXPECT_TRUE(fields.has_offered() && fields.offered());
  EXPECT_TRUE(fields.has_try_offer() && !fields.try_offer());
  EXPECT_FALSE(fields.has_offer_result() || fields.has_machine_id() || fields.has_reactivation_brand());
  EXPECT_EQ(fields.registry_data_size(), 0);

  const auto result = MakeOfferResultEvent(1, 4);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetType(), (EventType{1, 13, 3}));
  const Offers outcome = Decode<Offers>(*result);
  EXPECT_EQ(outcome.offer_run_id(), "{session}");
  EXPECT_EQ(outcome.product_id(), 1u);
  EXPECT_EQ(outcome.offer_result(), 4u);
  EXPECT_FALSE(outcome.has_offer_reasons() || outcome.has_offered() || outcome.has_try_offer());
}

TEST_F(InstallerEvents, StatisticsEventsCarryTheirMessagesInTheDataBlock) {
  const auto psh = MakePshDataEvent("p\xC3\xA9;irs");
  EXPECT_EQ(psh->GetType(), (EventType{1, 26, 1}));
  EXPECT_EQ(psh->GetDataType(), 35);
  EXPECT_EQ(psh->GetDataVersion(), 1);
  EXPECT_EQ(Decode<PshData>(*psh).psh(), "p\xC3\xA9;irs");
  EXPECT_TRUE(psh->GetCustomParams().empty());
  // An empty psh is still present.
  EXPECT_TRUE(Decode<PshData>(*MakePshDataEvent("")).has_psh());

  const auto ids = MakePgdwlidEvent("d", "l");
  EXPECT_EQ(ids->GetType(), (EventType{1, 27, 1}));
  EXPECT_EQ(ids->GetDataType(), 36);
  const Pgdwlid both = Decode<Pgdwlid>(*ids);
  EXPECT_EQ(both.pgdwlid(), "d");
  EXPECT_EQ(both.pglpid(), "l");
  const auto none = MakePgdwlidEvent("", "");
  EXPECT_EQ(none->GetType(), (EventType{1, 27, 1}));
  EXPECT_EQ(none->GetDataType(), 36);
  EXPECT_TRUE(none->GetData().empty());

  // An empty message is a block without bytes, not an error.
  const auto event = event_manager::MakeEvent(1, 13, 4);
  event->SetData(1, 0, std::vector<std::uint8_t>{1});
  SetOffersParam(*event, Offers());
  EXPECT_EQ(event->GetDataType(), 21);
  EXPECT_EQ(event->GetDataVersion(), 1);
  EXPECT_TRUE(event->GetData().empty());
}

TEST_F(InstallerEvents, SendToGlobalNeedsTheGlobalManager) {
  const auto event = event_manager::MakeEvent(1, 3, 1);
  try {
    event_manager::SendEventToGlobal(event);
    ADD_FAILURE() << "sent";
  } catch (const exceptions::error& failure) {
    EXPECT_STREQ(failure.what(), "Event Manager: Using of uninitialized Global event manager");
  }
  Module()->InitializeGlobal();
  auto consumer = std::make_shared<event_manager::testing::RecordingConsumer>();
  Module()->GetGlobal()->AddConsumer(consumer);
  event_manager::SendEventToGlobal(event);
  EXPECT_EQ(consumer->Drain(*Module()->GetGlobal()).size(), 1u);
  Module()->CloseGlobal();
}

}  // namespace
}  // namespace plx::antivirus::events
