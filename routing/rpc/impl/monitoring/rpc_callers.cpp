#include "routing/rpc/impl/monitoring/rpc_callers.h"

#include "framework/strings/conversions.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"

namespace plx::event_routing::rpc::impl {

namespace {

std::wstring Text(const routing_parameters& parameters, const char* name) {
  const auto found = parameters.find(name);
  if (found == parameters.end()) return {};
  const std::string& text = found->second.textValue;
  return strings::FromUtf8(text.data(), text.size());
}

}  // namespace

endpoint_descr SenderEndpointDescr(const routing_parameters& parameters) {
  const std::wstring name = Text(parameters, "rpc_sender_endpoint_full_name");
  return name.empty() ? endpoint_descr{} : endpoint_descr::FromConnectionString(name);
}

std::shared_ptr<RpcEndpoint> AcceptingEndpoint(Module& module, const routing_parameters& parameters,
                                               const std::string& path) {
  const endpoint_descr receiver = GetReceiverEndpointDescr(parameters);
  if (receiver.name.empty()) return nullptr;
  const auto caller = parameters.find("rpc_sender_process");
  if (caller == parameters.end() || caller->second.numValue <= 0) return nullptr;
  std::shared_ptr<RpcEndpoint> endpoint = module.GetEndpoint(receiver);
  if (!endpoint || !endpoint->IsRequestOrDriftonAccepted(path) ||
      !endpoint->IsProcessTrusted(static_cast<std::uint32_t>(caller->second.numValue))) {
    return nullptr;
  }
  return endpoint;
}

}  // namespace plx::event_routing::rpc::impl
