// The receive entries of an endpoint: the accepted path masks, then the delivery of the message (with its
// sender's process information) to this process's bus with the receiving endpoint's own parameters.
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/delivery/delivery.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/server/server_routines.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "7E0F0110";
constexpr const char* k_custom_as_json = "custom_as_json";
constexpr const char* k_json_translation_request = "event_routing.request_custom_to_json_translation";

// One matching mask is enough, so order and duplicates do not matter. With no masks nothing
// matches, which means an endpoint accepts no path until a mask is added.
bool matches(const std::vector<PathMask>& masks, const std::string& path) {
  for (const PathMask& mask : masks) {
    if (mask.Matches(path)) return true;
  }
  return false;
}

}  // namespace

// Only a trailing '*' makes a prefix mask, and the prefix is made to end at a dot. "a.b*" and
// "a.b.*" both become the prefix "a.b.", while "*" becomes the empty prefix. Text without the star
// is kept as an exact path.
PathMask::PathMask(const std::string& text) : text_(text) {
  if (text_.empty() || text_.back() != '*') return;
  text_.pop_back();
  if (!text_.empty() && text_.back() != '.') text_ += '.';
  prefix_ = true;
}

// Because a prefix keeps its dot, "a.b.*" matches "a.b.c" but neither "a.bc" nor "a.b" itself. The
// empty prefix from "*" matches every path.
bool PathMask::Matches(const std::string& path) const {
  return prefix_ ? path.starts_with(text_) : path == text_;
}

void RpcEndpoint::AddAcceptedEventMask(const std::string& mask) {
  log::Debug(log::LogSite("event_r_rpc", k_source, __LINE__),
             "plx::event_routing::rpc::impl::RpcEndpoint::AddAcceptedEventMask(this=\"{}\",\"{}\")",
             GetIdUtf8(), mask);
  // Exclusive, since growing the vector may move its elements while a receiving thread walks them
  // in IsEventAccepted.
  const std::unique_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  event_masks_.emplace_back(mask);
}

void RpcEndpoint::AddAcceptedRequestOrDriftonMask(const std::string& mask) {
  log::Debug(log::LogSite("event_r_rpc", k_source, __LINE__),
             "plx::event_routing::rpc::impl::RpcEndpoint::AddAcceptedRequestOrDriftonMask(this=\"{}\",\"{}\")",
             GetIdUtf8(), mask);
  const std::unique_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  request_masks_.emplace_back(mask);
}

bool RpcEndpoint::IsEventAccepted(const std::string& path) const {
  // Shared, so calls arriving on several threads can check their paths at once; only adding a mask
  // holds them up.
  const std::shared_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  return matches(event_masks_, path);
}

bool RpcEndpoint::IsRequestOrDriftonAccepted(const std::string& path) const {
  const std::shared_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  return matches(request_masks_, path);
}

namespace {

// The receiving endpoint's own keys.
void add_receiver(const RpcEndpoint& endpoint, routing_parameters& parameters) {
  // Plain assignment replaces values the sender may have sent under these keys. It therefore has
  // to run after the received parameters are parsed, which holds as the delivery callbacks call it
  // first thing. Handlers then see the trust level of this endpoint, not a claimed one.
  parameters["rpc_receiver_endpoint_name"] = {0, endpoint.GetNameUtf8()};
  parameters["rpc_receiver_endpoint_id"] = {0, endpoint.GetIdUtf8()};
  parameters["endpoint_trust_level"] = {endpoint.GetTrustLevel(), ""};
}

// A request that came as JSON for this endpoint's custom data: handled with the data converted back, and
// answered in the form the sender chose; one whose input does not convert goes as it arrived.
bool request_from_json(const std::string& path, const mutable_data& input, mutable_data& output, mutable_data& error,
                       routing_parameters& parameters) {
  std::shared_ptr<serialization::IDataHolder> converted;
  // The marker is still in the parameters on this path, so whoever handles the request can see
  // that the data is JSON.
  if (!ConvertDataFromJson(input, converted)) {
    return GetRequestRouting()->SendRequest(path, input, output, error, std::move(parameters));
  }
  // Removed only once the input is converted: from here on the data is in its custom form and the
  // marker would be untrue.
  parameters.erase(k_custom_as_json);
  mutable_data result;
  mutable_data failure;
  // The results go into local holders, so an unhandled request leaves the caller's output and
  // error untouched.
  if (!GetRequestRouting()->SendRequest(path, converted, result, failure, std::move(parameters))) return false;
  // The handler has already run by now. The exception reaches RequestRoutingImpl, which sends it
  // back as error data with the failure status, so the sender does not take a half-converted
  // answer for a result.
  if (!ConvertDataToJson(result, output) || !ConvertDataToJson(failure, error)) {
    throw exceptions::error("plx::event_routing::rpc::impl::RpcEndpoint::ReceiveRequest: no JSON data");
  }
  return true;
}

// The same for a drifton: delivered only when its three data convert.
bool drifton_from_json(const std::string& path, const mutable_data& input, mutable_data& output, mutable_data& error,
                       routing_parameters& parameters) {
  std::shared_ptr<serialization::IDataHolder> converted[3];
  // All three are converted before anything is sent, so no handler sees a drifton with some parts
  // in custom form and others in JSON.
  if (!ConvertDataFromJson(input, converted[0]) || !ConvertDataFromJson(output, converted[1]) ||
      !ConvertDataFromJson(error, converted[2])) {
    return false;
  }
  GetDriftonRouting()->SendDrifton(path, converted[0], converted[1], converted[2], parameters);
  // Elements 1 and 2 were passed to the routing as output and error, so they now hold what the
  // handlers left. They are written back as JSON, the form in which they arrived.
  if (!ConvertDataToJson(converted[1], output) || !ConvertDataToJson(converted[2], error)) {
    throw exceptions::error("plx::event_routing::rpc::impl::RpcEndpoint::ReceiveDrifton: no JSON data");
  }
  return true;
}

}  // namespace

std::int32_t RpcEndpoint::ReceiveEvent(const wire::event_arguments& a) {
  // The path is checked before any data is rebuilt, so a refused event costs no deserialization. A
  // null path is checked as the empty path.
  if (!IsEventAccepted(a.path ? a.path : "")) return k_status_access_denied;
  return EventRoutingImpl(
      a.path,
      [this](const std::string& path, const mutable_data& data, routing_parameters& parameters,
             const std::shared_ptr<tasklib::keep_registered>& sender) {
        add_receiver(*this, parameters);
        const_data_ptr delivered = data;
        if (TakesCustomDataBack(parameters)) {
          std::shared_ptr<serialization::IDataHolder> converted;
          // Returning normally makes EventRoutingImpl answer 0, so the sender is not told of this
          // drop.
          if (!ConvertDataFromJson(data, converted)) return;  // no custom data to deliver: dropped
          delivered = std::move(converted);
        }
        GetEventRouting()->Broadcast(path, delivered, parameters, sender);
      },
      a.type, a.bytes, a.count, a.parameters, a.parameter_count);
}

// Decides and consumes in one step: true means that the marker was present and has now been
// erased, so a second call with the same parameters gives false. An endpoint with the
// CustomDataAsJson flag takes the JSON as it is, and its marker stays for the handlers.
bool RpcEndpoint::TakesCustomDataBack(routing_parameters& parameters) const {
  if ((GetFlags() & static_cast<std::uint32_t>(RpcEndpointFlags::CustomDataAsJson)) != 0) return false;
  return parameters.erase(k_custom_as_json) != 0;
}

void RpcEndpoint::AddJsonPeer(const routing_parameters& parameters) {
  // Without a sender name there is no key to remember the peer by, so the request has no effect.
  // The name is stored as a wide string because PeerWantsJson compares it with a target's
  // connection string.
  const auto sender = parameters.find("rpc_sender_endpoint_full_name");
  if (sender == parameters.end() || sender->second.textValue.empty()) return;
  const std::string& name = sender->second.textValue;
  const std::unique_lock<std::shared_mutex> guard(json_peers_lock_);
  json_peers_.insert(strings::FromUtf8(name.data(), name.size()));
}

bool RpcEndpoint::PeerWantsJson(const full_endpoint_descr& target, const const_data& data) const {
  {
    // The lock covers only the lookup and is released before the data's type is examined. Peers
    // that never asked for JSON are sorted out first, without looking at the data.
    const std::shared_lock<std::shared_mutex> guard(json_peers_lock_);
    if (json_peers_.count(target.connection_string) == 0) return false;
  }
  return IsCustomDataType(data);
}

std::int32_t RpcEndpoint::ReceiveRequest(const wire::request_arguments& a) {
  const std::string path = a.path ? a.path : "";
  // The mask check comes before the translation request below, so that request too is answered
  // only if a mask accepts its path.
  if (!IsRequestOrDriftonAccepted(path)) {
    EmptyOutputTriple(a.out_type, a.out_bytes, a.out_count);
    EmptyOutputTriple(a.error_type, a.error_bytes, a.error_count);
    return k_status_access_denied;
  }
  if (path == k_json_translation_request) {
    // Answered here, never on the bus: the sender takes custom data from this endpoint as JSON from now on.
    AddJsonPeer(ParseRoutingParameters(a.parameters, a.parameter_count));
    EmptyOutputTriple(a.out_type, a.out_bytes, a.out_count);
    EmptyOutputTriple(a.error_type, a.error_bytes, a.error_count);
    return 0;
  }
  // Capturing `this` is enough because RequestRoutingImpl calls the callback before it returns and
  // does not keep it.
  return RequestRoutingImpl(
      a.path,
      [this](const std::string& name, const mutable_data& input, mutable_data& output, mutable_data& error,
             routing_parameters& parameters) {
        add_receiver(*this, parameters);
        // The same test as TakesCustomDataBack, but without erasing the marker: request_from_json
        // still needs it in the parameters when the input does not convert and the request is
        // passed on as it arrived.
        const bool custom_back =
            parameters.count(k_custom_as_json) != 0 &&
            (GetFlags() & static_cast<std::uint32_t>(RpcEndpointFlags::CustomDataAsJson)) == 0;
        if (custom_back) return request_from_json(name, input, output, error, parameters);
        // The parameters were made for this delivery: the routing takes them over.
        return GetRequestRouting()->SendRequest(name, input, output, error, std::move(parameters));
      },
      a.type, a.bytes, a.count, a.out_type, a.out_bytes, a.out_count, a.error_type, a.error_bytes, a.error_count,
      a.parameters, a.parameter_count);
}

std::int32_t RpcEndpoint::ReceiveDrifton(const wire::drifton_arguments& a) {
  // Requests and drifton share one mask list, so a mask added for one opens the same paths to the
  // other.
  if (!IsRequestOrDriftonAccepted(a.path ? a.path : "")) {
    EmptyOutputTriple(a.new_out_type, a.new_out_bytes, a.new_out_count);
    EmptyOutputTriple(a.new_error_type, a.new_error_bytes, a.new_error_count);
    return k_status_access_denied;
  }
  return DriftonRoutingImpl(
      a.path,
      [this](const std::string& name, const mutable_data& input, mutable_data& output, mutable_data& error,
             routing_parameters& parameters) {
        add_receiver(*this, parameters);
        // Here the marker is erased before the conversion is tried. That loses nothing, as a
        // drifton that does not convert is not delivered at all and is answered with 1.
        if (TakesCustomDataBack(parameters)) return drifton_from_json(name, input, output, error, parameters);
        GetDriftonRouting()->SendDrifton(name, input, output, error, parameters);
        return true;
      },
      a.type, a.bytes, a.count, a.out_type, a.out_bytes, a.out_count, a.new_out_type, a.new_out_bytes,
      a.new_out_count, a.error_type, a.error_bytes, a.error_count, a.new_error_type, a.new_error_bytes,
      a.new_error_count, a.parameters, a.parameter_count);
}

}  // namespace plx::event_routing::rpc::impl
