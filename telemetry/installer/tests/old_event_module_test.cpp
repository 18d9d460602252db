// A module whose events implement an older interface version: every event the installer makes is refused.
#include <gtest/gtest.h>

#include <memory>

#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "framework/mi/wrong_ifc_version.h"
#include "telemetry/events/module.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/installer/events/event_client.h"
#include "telemetry/installer/events/installer_events.h"
#include "telemetry/installer/events/offer_session.h"

namespace plx::event_manager {
namespace {

class OldEventModule final : public mi::Module<IModule> {
 public:
  static constexpr unsigned longevity = 201018;
  unsigned InterfaceVersion() const override { return IModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "OldEventModule"; }
  void SetLogFile(const std::wstring&) override {}
  std::shared_ptr<IEventManager> CreateEventManager() override { return nullptr; }
  void InitializeGlobal() override {}
  std::shared_ptr<IEventManager> GetGlobal() override { return nullptr; }
  void CloseGlobal() override {}
  std::shared_ptr<IEvent> CreateEvent() override { return std::make_shared<testing::OldEvent>(); }
  std::shared_ptr<IEvent> CreateEventFromBinary(DataVersion, const std::uint8_t*, std::size_t) override {
    return nullptr;
  }
  std::vector<std::uint8_t> SerializeEvent(const std::shared_ptr<const IEvent>&, DataVersion) override { return {}; }
  std::shared_ptr<IProductIdentity> CreateProductIdentityFromBinary(DataVersion, const std::uint8_t*,
                                                                    std::size_t) override {
    return nullptr;
  }
  std::vector<std::uint8_t> SerializeProductIdentity(const std::shared_ptr<const IProductIdentity>&,
                                                     DataVersion) override {
    return {};
  }
  std::shared_ptr<IUserIdentity> CreateUserIdentityFromBinary(DataVersion, const std::uint8_t*,
                                                              std::size_t) override {
    return nullptr;
  }
  std::vector<std::uint8_t> SerializeUserIdentity(const std::shared_ptr<const IUserIdentity>&, DataVersion) override {
    return {};
  }
  std::shared_ptr<IUserIdentity> CreateUserIdentity(const std::wstring&, const std::wstring&) override {
    return nullptr;
  }
  std::shared_ptr<IUserIdentity> CreateUserIdentity(const std::wstring&) override { return nullptr; }
};

}  // namespace

// This program's module in place of the built-in one.
std::shared_ptr<IModule> detail::CreateEventManagerModule() {
  return mi::ModuleWrapper<OldEventModule, IModule, OldEventModule>::Acquire();
}

namespace {

TEST(OldEventModule, EveryBuilderRefusesTheModulesEvents) {
  antivirus::events::OfferSessionId() = "{s}";
  EXPECT_THROW(NewEvent(), WrongIfcVersion);
  EXPECT_THROW(MakeEvent(1, 1, 15), WrongIfcVersion);
  EXPECT_THROW(antivirus::events::MakeOfferEvent(1, 1, true, true), WrongIfcVersion);
  EXPECT_THROW(antivirus::events::MakeOfferResultEvent(1, 1), WrongIfcVersion);
  EXPECT_THROW(antivirus::events::MakePshDataEvent("p"), WrongIfcVersion);
  EXPECT_THROW(antivirus::events::MakePgdwlidEvent("a", "b"), WrongIfcVersion);
}

}  // namespace
}  // namespace plx::event_manager
