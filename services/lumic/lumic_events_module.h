// The implementation of the installed-products events module (lumic_events.h): its filter of three bit sets
// and the handler of "lumic.global.notification" on the "rpc_adhoc" routing, which it holds from its start
// (when this product takes part in the installed-products registry) to its destruction.
//
// Threading: AddNotificationFilter from any thread, under `filter_lock_`; notifications one at a time on the
// module's serial queue.
#pragma once

#include <bitset>
#include <memory>
#include <mutex>

#include "framework/mi/implementations.h"
#include "routing/interfaces.h"
#include "services/lumic/lumic_events.h"

namespace plx::lumic::detail {

struct LumicNotificationFilter {
  std::bitset<24> products;  // bit 6 (the unknown product): any
  std::bitset<k_lumic_state_count> states;  // bit 0: any
  std::bitset<k_lumic_operation_count> operations;  // bit 0: any
};

class LumicEventsModule final : public mi::Module<ILumicEventsModule> {
 public:
  static constexpr unsigned longevity = 201013;

  LumicEventsModule();
  ~LumicEventsModule() override;

  unsigned InterfaceVersion() const override { return ILumicEventsModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::lumic::detail::LumicEventsModule"; }

  void Initialize() override {}
  void AddNotificationFilter(branding::Product product, LumicState state, LumicOperation operation) override;

 private:
  void OnNotification(const event_routing::const_data_ptr& data, const event_routing::routing_parameters& parameters);
  bool Passes(branding::Product product, LumicState state, LumicOperation operation);

  std::mutex filter_lock_;
  LumicNotificationFilter filter_;
  event_routing::cookie_ptr registration_;
};

}  // namespace plx::lumic::detail
