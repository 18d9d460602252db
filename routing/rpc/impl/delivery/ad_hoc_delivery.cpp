/*
 * Rebuilds one ad-hoc event from its wire arguments, broadcasts it on the "rpc_adhoc" routing and
 * turns the outcome into a status. The data is rebuilt first, in a try block of its own, so a
 * failure there answers 1 without a log entry. The parameters are then parsed and completed with
 * keys set here; an exception in that stage is logged and answers k_status_fail.
 */
#include "routing/rpc/impl/delivery/ad_hoc_delivery.h"

#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"
#include "routing/rpc/data/sender_info.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/server/server_routines.h"
#include "routing/rpc/impl/delivery/wire_data.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "7E0F0213";

}  // namespace

std::int32_t DeliverAdHocEvent(const full_endpoint_descr& call, const wire::event_arguments& a) {
  const std::string path = a.path ? a.path : "";
  std::shared_ptr<serialization::IDataHolder> data;
  try {
    data = DataFromWire(a.type, a.bytes, a.count);
  } catch (const std::exception&) {
    return 1;
  }
  try {
    routing_parameters parameters;
    if (a.parameters && a.parameter_count) {
      parameters = ParseRoutingParametersFromVector(std::vector<std::uint8_t>(a.parameters, a.parameters + a.parameter_count));
    }
    // Declared next to the broadcast so that it is held until Broadcast has returned.
    std::shared_ptr<tasklib::keep_registered> token;
    AddSenderProcessInfo(parameters, token);
    // Assigned after the parse, so these two values replace whatever the sender put under the same
    // keys; assigned earlier, they would be lost to the parsed map.
    parameters["rpc_receiver_endpoint_id"] = {0, strings::ToUtf8(call.object_binding)};
    parameters["endpoint_trust_level"] = {k_lowest_trust_level, ""};
    GetEventRoutingFor(k_ad_hoc_routing)->Broadcast(path, data, parameters, nullptr);
    return 0;
  } catch (const exceptions::fatal& e) {
    log::Fatal(log::LogSite("event_r_rpc", k_source, __LINE__),
               "plx::event_routing::rpc::EventRoutingImpl: Event {} throws exception {}", path, e.what());
  } catch (const std::exception& e) {
    log::Error(log::LogSite("event_r_rpc", k_source, __LINE__),
               "plx::event_routing::rpc::EventRoutingImpl: Event {} throws exception {}", path, e.what());
  }
  return k_status_fail;
}

}  // namespace plx::event_routing::rpc::impl
