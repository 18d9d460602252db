/*
 * Wraps JSON values in data holders and passes them to an RPC endpoint. Both senders check their
 * endpoint once, in the constructor, and use it without a further check afterwards. A request goes
 * out through json_holder and its two answers come back through json_of; an event to one target
 * takes only the outward half, and a broadcast passes the caller's holder on as it is.
 */
#include "routing/rpc/generic_event_sender.h"

#include <utility>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "routing/cross_product/full_paths.h"

namespace plx::event_routing::rpc {

namespace {

// CreateJsonData fills `holder` and returns a pointer to the JSON value inside it, so writing
// through that pointer sets the holder's content. `who` only starts the error text.
std::shared_ptr<serialization::IDataHolder> json_holder(const Json::Value& value, const char* who) {
  std::shared_ptr<serialization::IDataHolder> holder;
  Json::Value* stored = serialization::CreateJsonData(holder);
  // Only a serialization module without the built-in "json" type could make this fail.
  if (!stored) throw exceptions::error(-1, (std::string(who) + ": Cannot create json data.").c_str());
  *stored = value;
  return holder;
}

// The value is copied out, so the result stays valid after the holder is gone.
Json::Value json_of(const mutable_data& holder) {
  const Json::Value* value = serialization::impl::AccessJsonData(holder);
  return value ? *value : Json::Value();
}

}  // namespace

GenericEventSender::GenericEventSender(std::shared_ptr<IRpcEndpoint> endpoint, const endpoint_descr& target)
    : endpoint_(std::move(endpoint)), target_(target) {
  // Tests the member, not the parameter, which std::move has just left empty.
  if (!endpoint_) throw exceptions::error(-1, "plx::event_routing::rpc::GenericEventSender: rpcEndpoint is NULL.");
}

void GenericEventSender::Send(const std::string& path, const Json::Value& data,
                              const routing_parameters& parameters) const {
  endpoint_->BroadcastEvent(target_, session_, path, json_holder(data, "plx::event_routing::rpc::GenericEventSender"),
                            parameters);
}

void GenericEventSender::Broadcast(const std::string& path, const const_data& data,
                                   const routing_parameters& parameters) const {
  endpoint_->BroadcastEvent(path, data, parameters);
}

GenericRequestSender::GenericRequestSender(std::shared_ptr<IRpcEndpoint> endpoint, const endpoint_descr& target,
                                           std::uint32_t session)
    : endpoint_(std::move(endpoint)), target_(target), session_(session) {
  if (!endpoint_) throw exceptions::error(-1, "plx::event_routing::rpc::GenericRequestSender: rpcEndpoint is NULL.");
}

bool GenericRequestSender::Send(const std::string& path, const Json::Value& input, Json::Value& output,
                                Json::Value& error, const routing_parameters& parameters) {
  const const_data input_holder = json_holder(input, "plx::event_routing::rpc::GenericRequestSender");
  mutable_data output_holder;
  mutable_data error_holder;
  // Both outputs are written only after SendRequest returns: if it throws, the caller's `output`
  // and `error` keep their old values, while a plain false still overwrites them.
  const bool processed =
      endpoint_->SendRequest(target_, session_, path, input_holder, output_holder, error_holder, parameters);
  output = json_of(output_holder);
  error = json_of(error_holder);
  return processed;
}

bool SendGenericRequest(const std::shared_ptr<IRpcEndpoint>& endpoint, const endpoint_descr& target,
                        std::uint32_t session, const std::string& path, const Json::Value& input, Json::Value& output,
                        Json::Value& error, const routing_parameters& parameters) {
  GenericRequestSender sender(endpoint, target, session);
  return sender.Send(path, input, output, error, parameters);
}

}  // namespace plx::event_routing::rpc
