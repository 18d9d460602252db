// The client stubs of the five interfaces over the runtime's call primitive. Every reply starts with the
// procedure's 32-bit result (0 for procedures without one).
#include "routing/rpc/wire/encoding.h"

namespace plx::event_routing::rpc::wire {

namespace {

using detail::wire_reader;
using detail::wire_writer;

// One synchronous call; the reader is positioned after the result.
template <class Read>
std::int32_t call(handle_t binding, const RPC_CLIENT_INTERFACE& spec, unsigned procedure, const wire_writer& in,
                  Read read) {
  std::vector<std::uint8_t> reply;
  platform::rpc::call(binding, &spec, procedure, in, reply);
  wire_reader out(reply.data(), reply.size());
  const auto result = out.get_i32();
  read(out);
  out.finish();
  return result;
}

template <class Read>
std::int32_t call_in_context(SecureContextHandle context, const RPC_CLIENT_INTERFACE& spec, unsigned procedure,
                             const wire_writer& in, Read read) {
  std::vector<std::uint8_t> reply;
  platform::rpc::call_in_context(context, &spec, procedure, in, reply);
  wire_reader out(reply.data(), reply.size());
  const auto result = out.get_i32();
  read(out);
  out.finish();
  return result;
}

void nothing(wire_reader&) {}

wire_writer with_context(SecureContextHandle context) {
  wire_writer in;
  in.put_context(platform::rpc::context_of(context));
  return in;
}

// The inputs of the message procedures, after the context handle.
wire_writer event_in(SecureContextHandle context, const event_arguments& arguments) {
  wire_writer in = with_context(context);
  detail::put_event(in, arguments);
  return in;
}

wire_writer request_in(SecureContextHandle context, const request_arguments& arguments) {
  wire_writer in = with_context(context);
  detail::put_request(in, arguments);
  return in;
}

wire_writer drifton_in(SecureContextHandle context, const drifton_arguments& arguments) {
  wire_writer in = with_context(context);
  detail::put_drifton(in, arguments);
  return in;
}

auto read_request_outputs(const request_arguments& a) {
  return [a](wire_reader& out) {
    detail::read_out(out, a.out_type, a.out_bytes, a.out_count);
    detail::read_out(out, a.error_type, a.error_bytes, a.error_count);
  };
}

auto read_drifton_outputs(const drifton_arguments& a) {
  return [a](wire_reader& out) {
    detail::read_out(out, a.new_out_type, a.new_out_bytes, a.new_out_count);
    detail::read_out(out, a.new_error_type, a.new_error_bytes, a.new_error_count);
  };
}

// Procedure numbers of the shared procedures per interface.
unsigned close_procedure(const RPC_CLIENT_INTERFACE& spec) { return &spec == &EventRoutingRpcV1_client ? 2 : 1; }

}  // namespace

void CreateSecureContext(PRPC_ASYNC_STATE state, const RPC_CLIENT_INTERFACE& spec, handle_t binding,
                         const wchar_t* connection_string, std::int32_t cookie, platform::rpc::context_wire* handle) {
  wire_writer in;
  in.put_wstring(connection_string);
  in.put_i32(cookie);
  platform::rpc::call_async(state, binding, &spec, 0, in, [handle](wire_reader& out) { *handle = out.get_context(); });
}

void CloseSecureContext(PRPC_ASYNC_STATE state, const RPC_CLIENT_INTERFACE& spec, SecureContextHandle context,
                        platform::rpc::context_wire* handle) {
  platform::rpc::call_async_in_context(state, context, &spec, close_procedure(spec), with_context(context),
                                       [handle](wire_reader& out) { *handle = out.get_context(); });
}

void CallConfirmSecureContext(PRPC_ASYNC_STATE state, handle_t binding, std::int32_t cookie) {
  wire_writer in;
  in.put_i32(cookie);
  platform::rpc::call_async(state, binding, &EventRoutingRpcV1_client, 1, in, nullptr);
}

std::int32_t CallSendEventV1(SecureContextHandle context, const event_arguments& arguments) {
  return call_in_context(context, EventRoutingRpcV1_client, 3, event_in(context, arguments), nothing);
}

void CallSendEventV1(PRPC_ASYNC_STATE state, SecureContextHandle context, const event_arguments& arguments) {
  platform::rpc::call_async_in_context(state, context, &EventRoutingRpcV1_client, 3, event_in(context, arguments),
                                       nullptr);
}

std::int32_t CallSendRequestV1(SecureContextHandle context, const request_arguments& arguments) {
  return call_in_context(context, EventRoutingRpcV1_client, 4, request_in(context, arguments),
                         read_request_outputs(arguments));
}

void CallSendRequestV1(PRPC_ASYNC_STATE state, SecureContextHandle context, const request_arguments& arguments) {
  platform::rpc::call_async_in_context(state, context, &EventRoutingRpcV1_client, 4, request_in(context, arguments),
                                       read_request_outputs(arguments));
}

std::int32_t AskForResending(SecureContextHandle context, const char* mask, const wchar_t* connection_string,
                             std::int32_t kind, std::int32_t session) {
  wire_writer in = with_context(context);
  in.put_string(mask);
  in.put_wstring(connection_string);
  in.put_i32(kind);
  in.put_i32(session);
  return call_in_context(context, EventRoutingRpcV1_client, 5, in, nothing);
}

std::int32_t CallSendDriftonV3(SecureContextHandle context, const drifton_arguments& arguments) {
  return call_in_context(context, DriftonRoutingRpcV3_client, 2, drifton_in(context, arguments),
                         read_drifton_outputs(arguments));
}

void CallSendDriftonV3(PRPC_ASYNC_STATE state, SecureContextHandle context, const drifton_arguments& arguments) {
  platform::rpc::call_async_in_context(state, context, &DriftonRoutingRpcV3_client, 2, drifton_in(context, arguments),
                                       read_drifton_outputs(arguments));
}

void CallSendEventV5(PRPC_ASYNC_STATE state, SecureContextHandle context, const event_arguments& arguments) {
  platform::rpc::call_async_in_context(state, context, &EventRoutingRpcV5_client, 2, event_in(context, arguments),
                                       nullptr);
}

void CallSendRequestV5(PRPC_ASYNC_STATE state, SecureContextHandle context, const request_arguments& arguments) {
  platform::rpc::call_async_in_context(state, context, &EventRoutingRpcV5_client, 3, request_in(context, arguments),
                                       read_request_outputs(arguments));
}

void CallSendDriftonV5(PRPC_ASYNC_STATE state, SecureContextHandle context, const drifton_arguments& arguments) {
  platform::rpc::call_async_in_context(state, context, &EventRoutingRpcV5_client, 4, drifton_in(context, arguments),
                                       read_drifton_outputs(arguments));
}

void SendRequestNoContext(PRPC_ASYNC_STATE state, handle_t binding, const request_arguments& arguments) {
  wire_writer in;
  detail::put_request(in, arguments);
  platform::rpc::call_async(state, binding, &EventRoutingRpcV5_client, 5, in, read_request_outputs(arguments));
}

void SendDriftonNoContext(PRPC_ASYNC_STATE state, handle_t binding, const drifton_arguments& arguments) {
  wire_writer in;
  detail::put_drifton(in, arguments);
  platform::rpc::call_async(state, binding, &EventRoutingRpcV5_client, 6, in, read_drifton_outputs(arguments));
}

void ConnectBack(PRPC_ASYNC_STATE state, handle_t binding, const wchar_t* connection_string) {
  wire_writer in;
  in.put_wstring(connection_string);
  platform::rpc::call_async(state, binding, &EventRoutingRpcControl_client, 0, in, nullptr);
}

void ProbeEndpoint(PRPC_ASYNC_STATE state, handle_t binding) {
  platform::rpc::call_async(state, binding, &EventRoutingRpcControl_client, 1, {}, nullptr);
}

void SendAdHocEvent(PRPC_ASYNC_STATE state, handle_t binding, const event_arguments& arguments) {
  wire_writer in;
  detail::put_event(in, arguments);
  platform::rpc::call_async(state, binding, &AdHocEventRpc_client, 0, in, nullptr);
}

}  // namespace plx::event_routing::rpc::wire
