/*
 * Receives installed-products notifications from the "rpc_adhoc" routing and republishes the
 * wanted ones on the local bus as LumicData events. The constructor subscribes OnNotification,
 * which drops a message at the first test it fails: JSON form, receiving endpoint, content,
 * product name, brand, then filter. The filter starts empty, so nothing is republished until
 * AddNotificationFilter has set bits in all three sets. It is shared between the callers' threads
 * and the serial queue, so it is touched only under its mutex.
 */
#include "services/lumic/lumic_events_module.h"

#include <optional>
#include <stdexcept>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_wrapper.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/strings/conversions.h"
#include "products/identity/this_product.h"
#include "routing/client/client.h"
#include "routing/cross_product/full_paths.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/generic_event_sender.h"
#include "routing/rpc/rpc_module.h"
#include "services/lumic/lumic_notification.h"

namespace plx::lumic {

void ILumicEventsModule::on_missing_instance() {
  throw exceptions::error(-1, "lumic_events: Module has been already destroyed");
}

namespace detail {

namespace {

constexpr const char* k_notification_path = "lumic.global.notification";

log::LogSite site(int line) { return log::LogSite("lumic_evts", "6C1D93A4", line); }

// The sign is tested before the cast to an unsigned type. For the 24 product bits, 23 is the last
// position accepted.
template <std::size_t N>
void SetBit(std::bitset<N>& bits, std::int64_t position) {
  if (position < 0 || static_cast<std::size_t>(position) >= N) throw std::out_of_range("invalid bitset position");
  bits.set(static_cast<std::size_t>(position));
}

// Unlike SetBit this never throws for a position outside the set: such a value simply has no bit
// of its own and passes only through the `any` bit.
template <std::size_t N>
bool Allows(const std::bitset<N>& bits, std::size_t any, std::int64_t position) {
  return bits.test(any) || (position >= 0 && static_cast<std::size_t>(position) < N && bits.test(static_cast<std::size_t>(position)));
}

// The name of this process's primary endpoint for its session; nothing before the transport is initialised.
std::optional<std::wstring> PrimaryEndpointName() {
  try {
    const std::shared_ptr<event_routing::rpc::IRpcEndpoint> primary = event_routing::rpc::GetPrimaryEndpoint();
    return primary->GetEndpointDescr().GetEndpointName(event_routing::rpc::RpcModuleInterface().Acquire()->GetSessionId());
  } catch (const event_routing::rpc::primary_endpoint_not_initialized&) {
    // Only the missing primary endpoint becomes an empty result; other exceptions go on to the
    // caller.
    return std::nullopt;
  }
}

}  // namespace

LumicEventsModule::LumicEventsModule() {
  // Returning here leaves the module usable but deaf: filters can still be added, yet no
  // notification ever arrives.
  if (branding::GetThisLegacyProduct() == branding::Product::av && !branding::GetThisProduct().lumic_enabled) return;
  log::Info(site(__LINE__), "Registering handler for lumic global notification");
  const std::shared_ptr<event_routing::IEventRouting> adhoc = event_routing::GetEventRoutingFor("rpc_adhoc");
  // The handler captures a plain `this`, so the cookie must not outlive the module. It may run as
  // soon as it is registered; the mutex and the filter it uses are declared before the cookie and
  // already constructed by then.
  registration_ = adhoc->RegisterEventHandler(
      event_routing::GetEventRouting()->CreateSerialTaskQueue(), k_notification_path, nullptr,
      [this](const std::string&, const event_routing::const_data_ptr& data,
             const event_routing::routing_parameters& parameters) { OnNotification(data, parameters); },
      "plx::lumic::detail::LumicEventsModule (services/lumic/lumic_events_module.cpp)");
}

// Releasing the cookie ends the reception before the filter goes.
LumicEventsModule::~LumicEventsModule() { registration_.reset(); }

void LumicEventsModule::AddNotificationFilter(branding::Product product, LumicState state, LumicOperation operation) {
  // One lock spans all three sets, so Passes cannot run between two of these steps.
  const std::lock_guard<std::mutex> guard(filter_lock_);
  SetBit(filter_.products, static_cast<std::int64_t>(product));
  SetBit(filter_.states, static_cast<std::int64_t>(state));
  SetBit(filter_.operations, static_cast<std::int64_t>(operation));
}

// The sets are tested independently, not as the combinations that were added. After adding product
// A with Finished and product B with Progress, for one operation, A with Progress passes too.
bool LumicEventsModule::Passes(branding::Product product, LumicState state, LumicOperation operation) {
  const std::lock_guard<std::mutex> guard(filter_lock_);
  return Allows(filter_.products, static_cast<std::size_t>(branding::Product::unknown),
                static_cast<std::int64_t>(product)) &&
         Allows(filter_.states, 0, static_cast<std::int64_t>(state)) &&
         Allows(filter_.operations, 0, static_cast<std::int64_t>(operation));
}

void LumicEventsModule::OnNotification(const event_routing::const_data_ptr& data,
                                       const event_routing::routing_parameters& parameters) {
  // The returned pointer may refer to this buffer, so the buffer has to live as long as `json` is
  // used.
  Json::Value buffer;
  const Json::Value* json = serialization::ToJsonValue(data, buffer, parameters);
  if (!json) return;
  const event_routing::rpc::endpoint_descr receiver = event_routing::rpc::GetReceiverEndpointDescr(parameters);
  const std::optional<std::wstring> primary = PrimaryEndpointName();
  if (!primary) {
    log::Warning(site(__LINE__), "Dropping lumic global notification because the primary RPC endpoint is not initialized");
    return;
  }
  if (receiver.name != *primary) return;
  // An empty indentation keeps the logged JSON on a single line.
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  log::Debug(site(__LINE__), "Received lumic global notification: {}", Json::writeString(writer, *json));

  LumicGlobalNotification notification;
  try {
    notification = ReadLumicGlobalNotification(*json);
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "Cannot read lumic global notification");
    return;
  }
  const std::wstring product_name = strings::FromUtf8(notification.product_name.data(), notification.product_name.size());
  // Checked here so that what another process sends never raises the product id's fatal error.
  const std::optional<std::wstring> code = ProductCodeOf(product_name);
  if (!code) {
    log::Error(site(__LINE__), "Dropping lumic global notification with the invalid product name '{}'",
               notification.product_name);
    return;
  }
  if (branding::SplitProductId(product_name).first != branding::GetThisProduct().brand) return;
  const branding::Product product = branding::ProductFromString(*code);
  // A state or operation text outside the tables becomes 0 here, whose bit is also the "any" bit,
  // so it passes only if some subscriber asked for any state or any operation.
  if (!Passes(product, LumicStateFromString(notification.state), LumicOperationFromString(notification.operation))) {
    return;
  }
  LumicData record = MakeLumicData(notification);
  const std::string path = RepublishedPath(strings::ToUtf8(*code), notification);

  // The holder below is created by type name, so the type must be registered first; repeated calls
  // cost only the once check.
  RegisterLumicDataType();
  std::shared_ptr<serialization::IDataHolder> holder = serialization::BinSerialization()->CreateData(k_lumic_data_type_name);
  // A null from any of these steps, be it no holder, another concrete type or no writable slot,
  // ends in the one error below.
  auto* value = holder ? serialization::DataAs<serialization::ConcreteData<LumicDataTuple>>(*holder) : nullptr;
  LumicDataTuple* slot = value ? value->PrepareForWriting() : nullptr;
  if (!slot) throw event_routing::data_type_not_registered("Event", path, parameters, k_lumic_data_type_name);
  std::get<0>(*slot) = std::move(record);
  event_routing::routing_parameters local;
  local["target_session"] = {-3, ""};  // never forwarded to another process
  event_routing::Broadcast(path, holder, local);
}

namespace {
struct module_config {
  static constexpr unsigned longevity = LumicEventsModule::longevity;
};
}  // namespace

std::shared_ptr<ILumicEventsModule> CreateLumicEventsModule() {
  return mi::ModuleWrapper<LumicEventsModule, ILumicEventsModule, module_config>::Acquire();
}

std::shared_ptr<ILumicEventsModule> AcquireLumicEventsModule() { return LumicEventsModuleInterface().Acquire(); }

}  // namespace detail

}  // namespace plx::lumic
