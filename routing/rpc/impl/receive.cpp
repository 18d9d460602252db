// The receive entries of an endpoint: the accepted path masks, then the message on this process's bus with
// its sender's process information and the receiving endpoint's own parameters.
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/log/front_end.h"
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

constexpr const char* k_source = "7E0F0110";

routing_parameters parameters_from_wire(const unsigned char* bytes, std::uint32_t count) {
  if (!bytes || count == 0) return {};
  return ParseRoutingParametersFromVector(std::vector<std::uint8_t>(bytes, bytes + count));
}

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
  std::shared_ptr<serialization::IDataHolder> holder;
  if (remote_exception_data* error = CreateErrorData(holder)) *error = remote_exception_data::From(e);
  DataToTriple(holder, type, bytes, count);
}

}  // namespace

PathMask::PathMask(const std::string& text) : text_(text) {
  if (text_.empty() || text_.back() != '*') return;
  text_.pop_back();
  if (!text_.empty() && text_.back() != '.') text_ += '.';
  prefix_ = true;
}

bool PathMask::Matches(const std::string& path) const {
  return prefix_ ? path.starts_with(text_) : path == text_;
}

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

bool RpcEndpoint::IsEventAccepted(const std::string& path) const {
  const std::shared_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  return matches(event_masks_, path);
}

bool RpcEndpoint::IsRequestOrDriftonAccepted(const std::string& path) const {
  const std::shared_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  return matches(request_masks_, path);
}

namespace {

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
  const std::string path = a.path ? a.path : "";
  if (!IsEventAccepted(path)) return k_status_access_denied;
  const auto data = DataFromWire(a.type, a.bytes, a.count);
  received message = receive_parameters(*this, a.parameters, a.parameter_count);
  GetEventRouting()->Broadcast(path, data, message.parameters, nullptr);
  return 0;
}

std::int32_t RpcEndpoint::ReceiveRequest(const wire::request_arguments& a) {
  const std::string path = a.path ? a.path : "";
  if (!IsRequestOrDriftonAccepted(path)) {
    EmptyOutputTriple(a.out_type, a.out_bytes, a.out_count);
    EmptyOutputTriple(a.error_type, a.error_bytes, a.error_count);
    return k_status_access_denied;
  }
  const auto input = DataFromWire(a.type, a.bytes, a.count);
  received message = receive_parameters(*this, a.parameters, a.parameter_count);
  if (message.parameters.count("direct_rpc_call")) message.parameters["skip_request_fallbacsk"] = {1, ""};
  message.parameters["supress_not_processed_exception"] = {1, ""};
  data_ptr output;
  data_ptr error;
  bool handled = false;
  try {
    handled = GetRequestRouting()->SendRequest(path, input, output, error, message.parameters);
  } catch (const std::exception& e) {
    EmptyOutputTriple(a.out_type, a.out_bytes, a.out_count);
    error_to_triple(e, a.error_type, a.error_bytes, a.error_count);
    return k_status_fail;
  }
  DataToTriple(output, a.out_type, a.out_bytes, a.out_count);
  DataToTriple(error, a.error_type, a.error_bytes, a.error_count);
  return handled ? 0 : 1;
}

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
    GetDriftonRouting()->SendDrifton(path, input, output, error, message.parameters);
  } catch (const std::exception& e) {
    EmptyOutputTriple(a.new_out_type, a.new_out_bytes, a.new_out_count);
    error_to_triple(e, a.new_error_type, a.new_error_bytes, a.new_error_count);
    return k_status_fail;
  }
  DataToTriple(output, a.new_out_type, a.new_out_bytes, a.new_out_count);
  DataToTriple(error, a.new_error_type, a.new_error_bytes, a.new_error_count);
  return 0;
}

std::int32_t RpcEndpoint::AskForResendingServerImpl(const std::shared_ptr<ConnectionContextData>&,
                                                    const std::string&, const std::wstring&, std::int32_t,
                                                    std::int32_t) {
  // Resending is not built: nothing is registered and the caller learns so.
  return k_status_not_implemented;
}

}  // namespace plx::event_routing::rpc::impl
