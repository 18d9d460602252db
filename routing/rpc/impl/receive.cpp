// The receive entries of an endpoint: the accepted path masks, then the message on this process's bus with
// its sender's process information and the receiving endpoint's own parameters.
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/data/sender_info.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/rpc_endpoint.h"
#include "routing/rpc/impl/server_routines.h"
#include "routing/rpc/impl/wire_data.h"

namespace plx::event_routing::rpc::impl {

namespace {

// Takes messages that arrive from other endpoints and puts them on the local event, request and
// drifton routing. Each receive entry checks the path against the accepted masks before it reads
// any data, then rebuilds data and parameters from the wire, adds what is known about sender and
// receiver, and dispatches. Requests and driftons return output and error triples with a status,
// and these are also set on refusal and on exceptions. Custom data marked as JSON is converted
// before the dispatch and the answers are converted back. The masks and the peers that want JSON
// are guarded by separate reader/writer locks.
constexpr const char* k_source = "7E0F0110";
constexpr const char* k_custom_as_json = "custom_as_json";
// Must stay identical to the path that RequireDataAsJson sends, or the request would go to the bus
// and the peer would not be remembered.
constexpr const char* k_json_translation_request = "event_routing.request_custom_to_json_translation";

// A null pointer or a zero count gives an empty set of parameters, so a sender may leave them out.
routing_parameters parameters_from_wire(const unsigned char* bytes, std::uint32_t count) {
  if (!bytes || count == 0) return {};
  return ParseRoutingParametersFromVector(std::vector<std::uint8_t>(bytes, bytes + count));
}

// An empty list accepts nothing, so an endpoint receives no messages until a mask has been added.
// The caller must hold mask_lock_.
bool matches(const std::vector<PathMask>& masks, const std::string& path) {
  for (const PathMask& mask : masks) {
    if (mask.Matches(path)) return true;
  }
  return false;
}

// The parameters of a received message; `token` owns the sender's token until the dispatch ends.
struct received {
  routing_parameters parameters;
  std::shared_ptr<tasklib::keep_registered> token;
};

// Turns a handler's exception into the error triple.
void error_to_triple(const std::exception& e, char** type, unsigned char** bytes, std::uint32_t* count) {
  // When CreateErrorData yields no object, the exception's details are left out and the triple is
  // built from the holder as it stands.
  std::shared_ptr<serialization::IDataHolder> holder;
  if (remote_exception_data* error = CreateErrorData(holder)) *error = remote_exception_data::From(e);
  DataToTriple(holder, type, bytes, count);
}

}  // namespace

// A trailing '*' makes a prefix mask that ends on a whole path segment. "orders*" and "orders.*"
// both become the prefix "orders.", which matches "orders.new" but neither "orders" nor
// "ordersnew". A lone "*" becomes an empty prefix and matches every path; text without the star
// must match exactly.
PathMask::PathMask(const std::string& text) : text_(text) {
  // The empty test has to come first, since back() on an empty string is undefined.
  if (text_.empty() || text_.back() != '*') return;
  text_.pop_back();
  if (!text_.empty() && text_.back() != '.') text_ += '.';
  prefix_ = true;
}

bool PathMask::Matches(const std::string& path) const {
  return prefix_ ? path.starts_with(text_) : path == text_;
}

// Masks are appended without a check for duplicates. A repeated mask changes no answer, because
// matching stops at the first hit.
void RpcEndpoint::AddAcceptedEventMask(const std::string& mask) {
  log::Debug(log::LogSite("event_r_rpc", k_source, __LINE__),
             "plx::event_routing::rpc::impl::RpcEndpoint::AddAcceptedEventMask(this=\"{}\",\"{}\")",
             strings::ToUtf8(GetId()), mask);
  const std::unique_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  event_masks_.emplace_back(mask);
}

void RpcEndpoint::AddAcceptedRequestOrDriftonMask(const std::string& mask) {
  log::Debug(log::LogSite("event_r_rpc", k_source, __LINE__),
             "plx::event_routing::rpc::impl::RpcEndpoint::AddAcceptedRequestOrDriftonMask(this=\"{}\",\"{}\")",
             strings::ToUtf8(GetId()), mask);
  const std::unique_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  request_masks_.emplace_back(mask);
}

// Readers share the lock, so concurrent receives don't block each other; only adding a mask
// excludes them.
bool RpcEndpoint::IsEventAccepted(const std::string& path) const {
  const std::shared_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  return matches(event_masks_, path);
}

bool RpcEndpoint::IsRequestOrDriftonAccepted(const std::string& path) const {
  const std::shared_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  return matches(request_masks_, path);
}

namespace {

// Completes the sender's parameters with local facts. The receiver entries and the trust level are
// assigned rather than emplaced, so values of the same names sent by the peer are overwritten. The
// caller must keep the whole result until the dispatch is over, since it also holds the token.
received receive_parameters(const RpcEndpoint& endpoint, const unsigned char* bytes, std::uint32_t count) {
  received message{parameters_from_wire(bytes, count), nullptr};
  AddSenderProcessInfo(message.parameters, message.token);
  message.parameters["rpc_receiver_endpoint_name"] = {0, strings::ToUtf8(endpoint.GetDescription().name)};
  message.parameters["rpc_receiver_endpoint_id"] = {0, strings::ToUtf8(endpoint.GetId())};
  message.parameters["endpoint_trust_level"] = {endpoint.GetTrustLevel(), ""};
  return message;
}

}  // namespace

std::int32_t RpcEndpoint::ReceiveEvent(const wire::event_arguments& a) {
  // A null path is treated as an empty one, which is accepted only by a lone "*" or an empty mask.
  const std::string path = a.path ? a.path : "";
  if (!IsEventAccepted(path)) return k_status_access_denied;
  std::shared_ptr<serialization::IDataHolder> data = DataFromWire(a.type, a.bytes, a.count);
  received message = receive_parameters(*this, a.parameters, a.parameter_count);
  if (TakesCustomDataBack(message.parameters)) {
    std::shared_ptr<serialization::IDataHolder> converted;
    if (!ConvertDataFromJson(data, converted)) return 0;  // no custom data to deliver: dropped
    data = std::move(converted);
  }
  GetEventRouting()->Broadcast(path, data, message.parameters, nullptr);
  return 0;
}

// Tells whether JSON has to be turned back into custom data, and removes the marker as it does so;
// a second call for the same message therefore returns false. An endpoint with the
// CustomDataAsJson flag wants the JSON itself, so there both marker and data stay as they are.
bool RpcEndpoint::TakesCustomDataBack(routing_parameters& parameters) const {
  if ((GetFlags() & static_cast<std::uint32_t>(RpcEndpointFlags::CustomDataAsJson)) != 0) return false;
  return parameters.erase(k_custom_as_json) != 0;
}

// Remembers the sender by its full connection string, the value that PeerWantsJson later compares
// with a target's connection string. Without that parameter there is nothing to compare, so
// nothing is stored.
void RpcEndpoint::AddJsonPeer(const routing_parameters& parameters) {
  const auto sender = parameters.find("rpc_sender_endpoint_full_name");
  if (sender == parameters.end() || sender->second.textValue.empty()) return;
  const std::string& name = sender->second.textValue;
  const std::unique_lock<std::shared_mutex> guard(json_peers_lock_);
  json_peers_.insert(strings::FromUtf8(name.data(), name.size()));
}

// The inner scope releases the lock before the data's type is examined, so only the lookup runs
// under it.
bool RpcEndpoint::PeerWantsJson(const full_endpoint_descr& target, const const_data& data) const {
  {
    const std::shared_lock<std::shared_mutex> guard(json_peers_lock_);
    if (json_peers_.count(target.connection_string) == 0) return false;
  }
  return IsCustomDataType(data);
}

// Returns 0 when a handler took the request and 1 when none did, which SendRequestToEndpoint on
// the other side turns into true and false. Refusals and exceptions have statuses of their own.
std::int32_t RpcEndpoint::ReceiveRequest(const wire::request_arguments& a) {
  const std::string path = a.path ? a.path : "";
  if (!IsRequestOrDriftonAccepted(path)) {
    EmptyOutputTriple(a.out_type, a.out_bytes, a.out_count);
    EmptyOutputTriple(a.error_type, a.error_bytes, a.error_count);
    return k_status_access_denied;
  }
  // This is reached only after the mask check, so an endpoint has to accept this path as well
  // before a peer can ask for JSON.
  if (path == k_json_translation_request) {
    // Answered here, never on the bus: the sender takes custom data from this endpoint as JSON from now on.
    AddJsonPeer(parameters_from_wire(a.parameters, a.parameter_count));
    EmptyOutputTriple(a.out_type, a.out_bytes, a.out_count);
    EmptyOutputTriple(a.error_type, a.error_bytes, a.error_count);
    return 0;
  }
  std::shared_ptr<serialization::IDataHolder> input = DataFromWire(a.type, a.bytes, a.count);
  received message = receive_parameters(*this, a.parameters, a.parameter_count);
  if (message.parameters.count("direct_rpc_call")) message.parameters["skip_request_fallbacsk"] = {1, ""};
  // With this set, an unhandled request comes back as false and is reported as 1, instead of
  // raising an exception that would be reported as a failure.
  message.parameters["supress_not_processed_exception"] = {1, ""};
  data_ptr output;
  data_ptr error;
  bool handled = false;
  try {
    std::shared_ptr<serialization::IDataHolder> converted;
    // The order matters: TakesCustomDataBack comes last because it erases the marker. If the
    // conversion fails, the request goes on with its original input and the marker still in place.
    if (message.parameters.count(k_custom_as_json) && ConvertDataFromJson(input, converted) &&
        TakesCustomDataBack(message.parameters)) {
      // The answers go back in the form the sender chose.
      handled = GetRequestRouting()->SendRequest(path, converted, output, error, message.parameters);
      // Only a handled request has answers to convert. If either conversion fails, the throw leads
      // to the handler below, so the sender gets an error and not answers in a form it did not
      // choose.
      if (handled && !(ConvertDataToJson(output, output) && ConvertDataToJson(error, error))) {
        throw exceptions::error("plx::event_routing::rpc::impl::RpcEndpoint::ReceiveRequest: no JSON data");
      }
    } else {
      handled = GetRequestRouting()->SendRequest(path, input, output, error, message.parameters);
    }
  } catch (const std::exception& e) {
    // Any output already produced is discarded, and the exception travels in the error triple.
    EmptyOutputTriple(a.out_type, a.out_bytes, a.out_count);
    error_to_triple(e, a.error_type, a.error_bytes, a.error_count);
    return k_status_fail;
  }
  DataToTriple(output, a.out_type, a.out_bytes, a.out_count);
  DataToTriple(error, a.error_type, a.error_bytes, a.error_count);
  return handled ? 0 : 1;
}

// Unlike a request, a drifton arrives with its current output and error. They are handed to the
// handlers for changing and return to the sender as the new triples.
std::int32_t RpcEndpoint::ReceiveDrifton(const wire::drifton_arguments& a) {
  const std::string path = a.path ? a.path : "";
  if (!IsRequestOrDriftonAccepted(path)) {
    EmptyOutputTriple(a.new_out_type, a.new_out_bytes, a.new_out_count);
    EmptyOutputTriple(a.new_error_type, a.new_error_bytes, a.new_error_count);
    return k_status_access_denied;
  }
  const auto input = DataFromWire(a.type, a.bytes, a.count);
  data_ptr output = DataFromWire(a.out_type, a.out_bytes, a.out_count);
  data_ptr error = DataFromWire(a.error_type, a.error_bytes, a.error_count);
  received message = receive_parameters(*this, a.parameters, a.parameter_count);
  try {
    if (TakesCustomDataBack(message.parameters)) {
      std::shared_ptr<serialization::IDataHolder> converted[3];
      // Delivered only when all three convert; otherwise the data goes back as it arrived.
      if (ConvertDataFromJson(input, converted[0]) && ConvertDataFromJson(output, converted[1]) &&
          ConvertDataFromJson(error, converted[2])) {
        GetDriftonRouting()->SendDrifton(path, converted[0], converted[1], converted[2], message.parameters);
        // The handlers worked on the converted copies, so their results are written back to output
        // and error, which are what the triples below are made from.
        if (!(ConvertDataToJson(converted[1], output) && ConvertDataToJson(converted[2], error))) {
          throw exceptions::error("plx::event_routing::rpc::impl::RpcEndpoint::ReceiveDrifton: no JSON data");
        }
      }
    } else {
      GetDriftonRouting()->SendDrifton(path, input, output, error, message.parameters);
    }
  } catch (const std::exception& e) {
    EmptyOutputTriple(a.new_out_type, a.new_out_bytes, a.new_out_count);
    error_to_triple(e, a.new_error_type, a.new_error_bytes, a.new_error_count);
    return k_status_fail;
  }
  DataToTriple(output, a.new_out_type, a.new_out_bytes, a.new_out_count);
  DataToTriple(error, a.new_error_type, a.new_error_bytes, a.new_error_count);
  return 0;
}

}  // namespace plx::event_routing::rpc::impl
