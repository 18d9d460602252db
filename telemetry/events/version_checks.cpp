// The version checks of objects received across a module interface (see event_manager.h).
#include "framework/mi/version_checks.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager {

namespace {

template <class I>
void Check(const I& object) {
  mi::CheckInterfaceBaseVersion(object);
  mi::CheckInterfaceVersion(object, I::type_name, I::interface_version);
}

}  // namespace

void CheckEventVersion(const IEvent& event) { Check(event); }
void CheckProductIdentityVersion(const IProductIdentity& identity) { Check(identity); }
void CheckUserIdentityVersion(const IUserIdentity& identity) { Check(identity); }
void CheckConsumerVersion(const IEventConsumer& consumer) { Check(consumer); }

}  // namespace plx::event_manager
