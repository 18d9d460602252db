// Temporary: replaced by the parallel branches.
// Minimal synchronous sends to one peer over V1 and V3, enough for the forwarding to reach other processes
// until the send layer lands.
#include <cstdlib>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/rpc_endpoint.h"
#include "routing/rpc/impl/secure_contexts.h"
#include "routing/rpc/impl/wire_data.h"
#include "routing/rpc/wire/call_guards.h"

namespace plx::event_routing::rpc::impl {

namespace {

// Delivers one event, request or drifton to one target endpoint. Each send filters the target,
// serializes the routing parameters, obtains a call context, flattens the data to type, bytes and
// count, and makes a guarded wire call; requests and driftons then turn the returned triples back
// into data holders. The caller owns the serialized buffer and passes it in again for the next
// target, so the work is done once per fan-out. Event and drifton sends swallow std::exception,
// while a request throws on a negative status. Returned buffers belong to a pending_triple, whose
// destructor frees them on every way out.
struct pending_triple {
  char* type = nullptr;
  unsigned char* bytes = nullptr;
  std::uint32_t count = 0;
  ~pending_triple() {
    std::free(type);
    std::free(bytes);
  }
};

// An outgoing view of a data holder. The type name is held as a string, so its c_str() stays valid
// as long as this object does, whereas bytes is a plain pointer that is not freed here. Keep the
// object and the holder alive until the wire call has returned.
struct pending_data {
  std::string type;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t count = 0;
  explicit pending_data(const const_data& data) {
    // Null data leaves an empty type, a null pointer and count 0, so a message without data still
    // has a triple to send.
    if (!data) return;
    type = data->GetData().GetTypeName();
    count = static_cast<std::uint32_t>(data->GetData().GetSerializedData(&bytes));
  }
};

// Returns false when the message must not go to this target. Otherwise it makes sure that
// serialized is filled, which happens only while it is empty: changes to parameters after the
// first target have no effect on later ones, so one buffer must serve one message only.
bool pending_prepare(const RpcEndpoint& self, const full_endpoint_descr& target, const routing_parameters& parameters,
                     std::vector<std::uint8_t>& serialized, bool direct) {
  if (!direct && !self.MayBeSentTo(parameters, target)) return false;
  if (serialized.empty()) {
    // The edits go to a copy, because the caller still uses its own parameters to filter the next
    // targets.
    routing_parameters copy = parameters;
    if (!direct) copy.erase("resend_to_other_connected_endpoints");
    copy.erase("rpc_impersonation_token");
    copy.erase("supress_not_processed_exception");
    // emplace leaves an existing key alone, so a message that already carries sender entries keeps
    // them when it is passed on, and this endpoint fills in only those that are absent.
    copy.emplace("rpc_sender_endpoint_name", routing_parameter_value{0, strings::ToUtf8(self.GetDescription().name)});
    copy.emplace("rpc_sender_endpoint_full_name",
                 routing_parameter_value{0, strings::ToUtf8(self.GetFullDescription().connection_string)});
    copy.emplace("rpc_sender_endpoint_session", routing_parameter_value{self.GetSession(), ""});
    serialized = plx::event_routing::impl::SerializeRoutingParameters(copy);
  }
  return true;
}

}  // namespace

// Best effort: a refused target, a missing context, a failing status and a std::exception all end
// silently, so a fan-out can go on to its next target.
void RpcEndpoint::SendEvent(const full_endpoint_descr& target, const std::string& path, const const_data& data,
                            routing_parameters& parameters, std::vector<std::uint8_t>& serialized, bool direct) {
  try {
    if (!pending_prepare(*this, target, parameters, serialized, direct)) return;
    // The context is requested after the filter, so a refused target never causes one to be
    // created.
    const auto context = GetOrCreateCallContext(target);
    if (!context) return;
    const pending_data d(data);
    const wire::event_arguments a{path.c_str(), d.type.c_str(), d.bytes, d.count, serialized.data(),
                                  static_cast<std::uint32_t>(serialized.size())};
    CallEventRoutingSafe([&] { return wire::CallSendEventV1(context->V1(), a); });
  } catch (const std::exception&) {
  }
}

// False means that this target did not handle the request and another may be tried: it was
// filtered out, has no context, or answered with a positive status such as the 1 that
// ReceiveRequest returns for an unhandled path. A negative status throws instead. In both cases
// output and error keep their previous values.
bool RpcEndpoint::SendRequestToEndpoint(const full_endpoint_descr& target, const std::string& path,
                                        const const_data& input, mutable_data& output, mutable_data& error,
                                        routing_parameters& parameters, std::vector<std::uint8_t>& serialized,
                                        bool direct) {
  if (!pending_prepare(*this, target, parameters, serialized, direct)) return false;
  const auto context = GetOrCreateCallContext(target);
  if (!context) return false;
  const pending_data d(input);
  // Declared before the call so that whatever buffers the peer returns are released on each path,
  // including the throw below.
  pending_triple out;
  pending_triple err;
  const wire::request_arguments a{path.c_str(), d.type.c_str(), d.bytes, d.count, &out.type, &out.bytes, &out.count,
                                  &err.type, &err.bytes, &err.count, serialized.data(),
                                  static_cast<std::uint32_t>(serialized.size())};
  const std::int32_t status = CallEventRoutingSafe([&] { return wire::CallSendRequestV1(context->V1(), a); });
  if (status < 0) throw exceptions::error(status, ("Sending of " + path + " request by RPC failed.").c_str());
  if (status != 0) return false;
  output = DataFromWire(out.type, out.bytes, out.count);
  error = DataFromWire(err.type, err.bytes, err.count);
  return true;
}

void RpcEndpoint::SendDriftonToEndpoint(const full_endpoint_descr& target, const std::string& path,
                                        const const_data& input, mutable_data& output, mutable_data& error,
                                        routing_parameters& parameters, std::vector<std::uint8_t>& serialized,
                                        bool direct) {
  try {
    if (!pending_prepare(*this, target, parameters, serialized, direct)) return;
    const auto context = GetOrCreateCallContext(target);
    // Driftons travel over V3 only, so a peer without that binding is skipped even if it can be
    // reached over V1.
    if (!context || !context->V3()) return;
    const pending_data d(input);
    // The current output and error are sent along with the input. Both views refer to the caller's
    // holders, which is why those are replaced only after the call has returned.
    const pending_data o(output);
    const pending_data e(error);
    pending_triple new_out;
    pending_triple new_err;
    const wire::drifton_arguments a{path.c_str(),   d.type.c_str(),  d.bytes,         d.count,
                                    o.type.c_str(), o.bytes,         o.count,         &new_out.type,
                                    &new_out.bytes, &new_out.count,  e.type.c_str(),  e.bytes,
                                    e.count,        &new_err.type,   &new_err.bytes,  &new_err.count,
                                    serialized.data(), static_cast<std::uint32_t>(serialized.size())};
    // Any nonzero status leaves output and error as they were, so the next target in a fan-out
    // starts from the last successful result.
    if (CallEventRoutingSafe([&] { return wire::CallSendDriftonV3(context->V3(), a); }) != 0) return;
    output = DataFromWire(new_out.type, new_out.bytes, new_out.count);
    error = DataFromWire(new_err.type, new_err.bytes, new_err.count);
  } catch (const std::exception&) {
  }
}

// Tells the peer to send custom data to this endpoint as JSON. The peer recognises the path in
// ReceiveRequest and learns whom to remember from the sender entries that pending_prepare adds.
// The send is direct, so MayBeSentTo is not consulted, and a failure is ignored because the
// resending itself has already been agreed.
void RpcEndpoint::RequireDataAsJson(const std::shared_ptr<SecureContextWrapper>&, const std::wstring& peer) {
  mutable_data output;
  mutable_data error;
  std::vector<std::uint8_t> serialized;
  routing_parameters parameters;
  try {
    SendRequestToEndpoint(full_endpoint_descr(endpoint_descr::FromConnectionString(peer), 0),
                          "event_routing.request_custom_to_json_translation", nullptr, output, error, parameters, serialized,
                          true);
  } catch (const std::exception&) {
  }
}

}  // namespace plx::event_routing::rpc::impl
