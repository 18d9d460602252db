// The event manager module: the global manager's life, binary conversions and user identities.
#include "telemetry/events/module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/events/tests/module_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::event_manager {
namespace {

using testing::ErrorText;
using testing::RecordingConsumer;

// The global manager belongs to the module, not to the fixture, so a test that fills it has to
// close it again before it ends.
class EventManagerModule : public testing::ModuleTest {};

// Expects the uninitialized error at first, so it relies on no earlier test of the process having
// left a global manager open.
TEST_F(EventManagerModule, TheGlobalManagerLivesFromInitializeToClose) {
  const auto module = Module();
  const std::string uninitialized = "Event Manager: Using of uninitialized Global event manager";
  EXPECT_EQ(ErrorText([&] { module->GetGlobal(); }), uninitialized);

  module->InitializeGlobal();
  const auto global = module->GetGlobal();
  auto consumer = std::make_shared<RecordingConsumer>();
  global->AddConsumer(consumer);
  // The refused second call must leave the first manager in place, which the comparison of
  // pointers below confirms.
  EXPECT_THROW(module->InitializeGlobal(), exceptions::fatal);
  EXPECT_EQ(ErrorText([&] { module->InitializeGlobal(); }), "Event Manager: Global was already initialized");
  EXPECT_EQ(module->GetGlobal(), global);
  global->SendEvent(module->CreateEvent());
  EXPECT_EQ(consumer->Drain(*global).size(), 1u);

  module->CloseGlobal();
  // Read without a drain: the consumer must have its close by the time CloseGlobal returns, even
  // though the test still holds a reference to the manager.
  EXPECT_EQ(consumer->Calls().back(), "close");
  // Closing with no global manager present is allowed and does nothing that throws.
  module->CloseGlobal();
  EXPECT_EQ(ErrorText([&] { module->GetGlobal(); }), uninitialized);
  // Filled again after a close.
  module->InitializeGlobal();
  // The old manager is still referenced here, so its address cannot be reused and unequal pointers
  // prove a new object.
  EXPECT_NE(module->GetGlobal(), global);
  module->CloseGlobal();
}

// Events convert in V2 and V3, identities only in V3; any other version is refused with the same
// text.
TEST_F(EventManagerModule, ConvertsEventsAndIdentitiesInTheirVersions) {
  const auto module = Module();
  auto event = module->CreateEvent();
  event->SetType({1, 26, 1});
  event->GetCustomParams()[L"n"] = {CustomParamType::Integer, {}, 42, {}};
  const auto v2 = module->SerializeEvent(event, DataVersion::V2);
  // Both versions must write identical bytes, which is why the V2 bytes can be read back as V3
  // below.
  EXPECT_EQ(module->SerializeEvent(event, DataVersion::V3), v2);
  const auto from_v2 = module->CreateEventFromBinary(DataVersion::V2, v2.data(), v2.size());
  const auto from_v3 = module->CreateEventFromBinary(DataVersion::V3, v2.data(), v2.size());
  EXPECT_EQ(from_v2->GetType(), from_v3->GetType());
  EXPECT_EQ(from_v2->GetTime(), from_v3->GetTime());
  EXPECT_EQ(from_v2->GetSessionId(), from_v3->GetSessionId());
  EXPECT_EQ(from_v2->GetCustomParams(), from_v3->GetCustomParams());
  EXPECT_EQ(from_v2->GetCustomParams(), event->GetCustomParams());
  const std::string unsupported = "Unsupported version of event_manager::DataVersion";
  const auto four = static_cast<DataVersion>(4);
  // The bytes are the ones that were read successfully above, so only the version can cause this
  // error.
  EXPECT_EQ(ErrorText([&] { module->CreateEventFromBinary(four, v2.data(), v2.size()); }), unsupported);
  EXPECT_EQ(ErrorText([&] { module->SerializeEvent(event, four); }), unsupported);
  EXPECT_THROW(module->SerializeEvent(std::make_shared<testing::OldEvent>(), DataVersion::V3), WrongIfcVersion);

  const auto user = module->CreateUserIdentity(L"u");
  // The second byte is the length of the text that follows, here 1 for "u".
  EXPECT_EQ(module->SerializeUserIdentity(user, DataVersion::V3), (std::vector<std::uint8_t>{0x2A, 0x01, 'u'}));
  EXPECT_EQ(ErrorText([&] { module->SerializeUserIdentity(user, DataVersion::V2); }), unsupported);
  const auto both = module->SerializeUserIdentity(module->CreateUserIdentity(L"u", L"s"), DataVersion::V3);
  std::wstring secondary;
  EXPECT_TRUE(module->CreateUserIdentityFromBinary(DataVersion::V3, both.data(), both.size())->GetSecondaryId(secondary));
  EXPECT_EQ(secondary, L"s");
  // Announces nine bytes of text, but the array ends there, so parsing has to fail.
  const std::uint8_t broken[] = {0x2A, 0x09};
  EXPECT_EQ(ErrorText([&] { module->CreateProductIdentityFromBinary(DataVersion::V3, broken, sizeof broken); }),
            "Cannot parse identity from binary data.");
  // With a length of zero there are no bytes to complain about: the version alone decides the
  // error.
  EXPECT_EQ(ErrorText([&] { module->CreateProductIdentityFromBinary(DataVersion::V2, broken, 0); }), unsupported);
}

}  // namespace
}  // namespace plx::event_manager
