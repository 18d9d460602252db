#include "routing/cross_product/named_targets.h"

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/errors.h"
#include "routing/rpc/generic_event_sender.h"

namespace plx::event_routing {

std::string MakeTargetValue(const rpc::endpoint_descr& descriptor) {
  return strings::to_narrow_utf8(descriptor.GetConnectionString(0));
}

}  // namespace plx::event_routing

namespace plx::event_routing::rpc {

endpoint_descr TargetDescriptor(const std::string& target) {
  endpoint_descr parsed = endpoint_descr::FromConnectionString(strings::to_wide_utf8(target));
  // Only a binding that does not parse comes back without a name (send_generic_request's targets are never
  // empty); it names no endpoint and is never sent to as a name.
  if (parsed.name.empty()) {
    throw exceptions::error(static_cast<int>(RPC_S_INVALID_STRING_BINDING),
                            ("plx::binding::send_generic_request: Invalid target '" + target + "'.").c_str());
  }
  return parsed;
}

bool SendToNamedTarget(const std::string& target, const std::string& path, const const_data_ptr& input,
                       data_ptr& output, data_ptr& error, const routing_parameters& parameters) {
  const endpoint_descr receiver = TargetDescriptor(target);
  return GetPrimaryEndpoint()->SendRequest(receiver, 0, path, input, output, error, parameters);
}

}  // namespace plx::event_routing::rpc
