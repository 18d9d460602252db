// The server side of the five interfaces: their identities and dispatch tables, and the server stubs that
// read a call's arguments, hand them to the manager entry points the runtime chose, and write the reply.
#include <atomic>

#include "routing/rpc/wire/encoding.h"

namespace plx::event_routing::rpc::wire {

namespace {

using detail::wire_reader;
using detail::wire_writer;

std::atomic<void (*)(void*)> g_rundown{nullptr};

void run_down(void* context) {
  if (auto rundown = g_rundown.load()) rundown(context);
}

template <class Epv>
Epv& epv(PRPC_MESSAGE m) {
  return *static_cast<Epv*>(m->ManagerEpv);
}

void reply_with(PRPC_MESSAGE m, std::int32_t result, const std::function<void(wire_writer&)>& write = nullptr) {
  wire_writer out;
  out.put_i32(result);
  if (write) write(out);
  platform::rpc::reply(m, std::move(out));
}

// The value of the context handle that opens the arguments; the runtime refuses a handle of another
// interface.
void* take_context(wire_reader& in, PRPC_MESSAGE m) { return platform::rpc::context_value(m, in.get_context()); }

void create_context(PRPC_MESSAGE m) {
  wire_reader in = platform::rpc::arguments(m);
  detail::owned<wchar_t> connection(in.get_wstring());
  const std::int32_t cookie = in.get_i32();
  in.finish();
  void* value = epv<CommonEpv>(m).CreateSecureContext(m->Handle, connection.get(), cookie);
  const platform::rpc::context_wire handle = value ? platform::rpc::new_context(m, value, &run_down)
                                                   : platform::rpc::context_wire{};
  reply_with(m, 0, [&](wire_writer& out) { out.put_context(handle); });
}

void close_context(PRPC_MESSAGE m) {
  wire_reader in = platform::rpc::arguments(m);
  platform::rpc::context_wire handle = in.get_context();
  in.finish();
  void* value = platform::rpc::context_value(m, handle);
  epv<CommonEpv>(m).CloseSecureContext(&value);
  if (!value) {
    platform::rpc::close_context(m, handle);
    handle = {};
  }
  reply_with(m, 0, [&](wire_writer& out) { out.put_context(handle); });
}

void confirm_context(PRPC_MESSAGE m) {
  wire_reader in = platform::rpc::arguments(m);
  const std::int32_t cookie = in.get_i32();
  in.finish();
  epv<EventRoutingRpcV1_epv>(m).CallConfirmSecureContext(m->Handle, cookie);
  reply_with(m, 0);
}

void send_event_v1(PRPC_MESSAGE m) {
  wire_reader in = platform::rpc::arguments(m);
  void* context = take_context(in, m);
  detail::read_event event;
  event.read(in);
  in.finish();
  const event_arguments a = event.view();
  reply_with(m, epv<EventRoutingRpcV1_epv>(m).CallSendEvent(context, a.path, a.type, a.bytes, a.count, a.parameters,
                                                            a.parameter_count));
}

void send_request_v1(PRPC_MESSAGE m) {
  wire_reader in = platform::rpc::arguments(m);
  void* context = take_context(in, m);
  detail::read_request request;
  request.read(in);
  in.finish();
  const request_arguments a = request.view();
  const std::int32_t status = epv<EventRoutingRpcV1_epv>(m).CallSendRequest(
      context, a.path, a.type, a.bytes, a.count, a.out_type, a.out_bytes, a.out_count, a.error_type, a.error_bytes,
      a.error_count, a.parameters, a.parameter_count);
  reply_with(m, status, [&](wire_writer& out) { request.write(out); });
}

void ask_for_resending(PRPC_MESSAGE m) {
  wire_reader in = platform::rpc::arguments(m);
  void* context = take_context(in, m);
  detail::owned<char> mask(in.get_string());
  detail::owned<wchar_t> connection(in.get_wstring());
  const std::int32_t kind = in.get_i32();
  const std::int32_t session = in.get_i32();
  in.finish();
  reply_with(m, epv<EventRoutingRpcV1_epv>(m).AskForResending(context, mask.get(), connection.get(), kind, session));
}

void send_drifton_v3(PRPC_MESSAGE m) {
  wire_reader in = platform::rpc::arguments(m);
  void* context = take_context(in, m);
  detail::read_drifton drifton;
  drifton.read(in);
  in.finish();
  const std::int32_t status = epv<DriftonRoutingRpcV3_epv>(m).CallSendDrifton(context, drifton.view());
  reply_with(m, status, [&](wire_writer& out) { drifton.write(out); });
}

// The asynchronous procedures keep their arguments and outputs until the entry point completes the call.
template <class Read, class Call>
void asynchronous(PRPC_MESSAGE m, bool with_context, Call call) {
  wire_reader in = platform::rpc::arguments(m);
  void* context = with_context ? take_context(in, m) : nullptr;
  auto held = std::make_shared<Read>();
  held->read(in);
  in.finish();
  PRPC_ASYNC_STATE state = platform::rpc::begin_async_reply(m, [held](wire_writer& out) {
    if constexpr (!std::is_same_v<Read, detail::read_event>) held->write(out);
  });
  call(state, context, *held);
}

void send_event_v5(PRPC_MESSAGE m) {
  auto& e = epv<EventRoutingRpcV5_epv>(m);
  asynchronous<detail::read_event>(
      m, true, [&](PRPC_ASYNC_STATE s, void* c, detail::read_event& r) { e.CallSendEvent(s, c, r.view()); });
}

void send_request_v5(PRPC_MESSAGE m) {
  auto& e = epv<EventRoutingRpcV5_epv>(m);
  asynchronous<detail::read_request>(
      m, true, [&](PRPC_ASYNC_STATE s, void* c, detail::read_request& r) { e.CallSendRequest(s, c, r.view()); });
}

void send_drifton_v5(PRPC_MESSAGE m) {
  auto& e = epv<EventRoutingRpcV5_epv>(m);
  asynchronous<detail::read_drifton>(
      m, true, [&](PRPC_ASYNC_STATE s, void* c, detail::read_drifton& r) { e.CallSendDrifton(s, c, r.view()); });
}

void send_request_no_context(PRPC_MESSAGE m) {
  auto& e = epv<EventRoutingRpcV5_epv>(m);
  asynchronous<detail::read_request>(m, false, [&](PRPC_ASYNC_STATE s, void*, detail::read_request& r) {
    e.SendRequestNoContext(s, m->Handle, r.view());
  });
}

void send_drifton_no_context(PRPC_MESSAGE m) {
  auto& e = epv<EventRoutingRpcV5_epv>(m);
  asynchronous<detail::read_drifton>(m, false, [&](PRPC_ASYNC_STATE s, void*, detail::read_drifton& r) {
    e.SendDriftonNoContext(s, m->Handle, r.view());
  });
}

void connect_back(PRPC_MESSAGE m) {
  wire_reader in = platform::rpc::arguments(m);
  detail::owned<wchar_t> connection(in.get_wstring());
  in.finish();
  epv<EventRoutingRpcControl_epv>(m).ConnectBack(m->Handle, connection.get());
  reply_with(m, 0);
}

void probe_endpoint(PRPC_MESSAGE m) {
  platform::rpc::arguments(m).finish();
  epv<EventRoutingRpcControl_epv>(m).ProbeEndpoint(m->Handle);
  reply_with(m, 0);
}

void send_ad_hoc_event(PRPC_MESSAGE m) {
  auto& e = epv<AdHocEventRpc_epv>(m);
  asynchronous<detail::read_event>(m, false, [&](PRPC_ASYNC_STATE s, void*, detail::read_event& r) {
    e.SendAdHocEvent(s, m->Handle, r.view());
  });
}

constexpr RPC_DISPATCH_FUNCTION k_v1[] = {&create_context,  &confirm_context,  &close_context,
                                          &send_event_v1,   &send_request_v1,  &ask_for_resending};
constexpr RPC_DISPATCH_FUNCTION k_v3[] = {&create_context, &close_context, &send_drifton_v3};
constexpr RPC_DISPATCH_FUNCTION k_v5[] = {&create_context,  &close_context,           &send_event_v5,
                                          &send_request_v5, &send_drifton_v5,         &send_request_no_context,
                                          &send_drifton_no_context};
constexpr RPC_DISPATCH_FUNCTION k_control[] = {&connect_back, &probe_endpoint};
constexpr RPC_DISPATCH_FUNCTION k_ad_hoc[] = {&send_ad_hoc_event};
constexpr RPC_DISPATCH_TABLE k_v1_table = {6, k_v1, 0};
constexpr RPC_DISPATCH_TABLE k_v3_table = {3, k_v3, 0};
constexpr RPC_DISPATCH_TABLE k_v5_table = {7, k_v5, 0};
constexpr RPC_DISPATCH_TABLE k_control_table = {2, k_control, 0};
constexpr RPC_DISPATCH_TABLE k_ad_hoc_table = {1, k_ad_hoc, 0};

// The NDR transfer syntax 8a885d04-1ceb-11c9-9fe8-08002b104860 version 2.0, kept as the interfaces' record.
constexpr RPC_SYNTAX_IDENTIFIER k_transfer_syntax = {
    {0x8a885d04, 0x1ceb, 0x11c9, {0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60}}, {2, 0}};

constexpr GUID k_v1_uuid = {0xa9332c12, 0x60a0, 0x4032, {0x8f, 0xdf, 0xaf, 0xec, 0x4b, 0x4b, 0x80, 0x02}};
constexpr GUID k_v3_uuid = {0xf2e50b56, 0x92a9, 0x451b, {0x8b, 0x3a, 0x6e, 0x66, 0xe1, 0x0a, 0x60, 0x12}};
constexpr GUID k_v5_uuid = {0x56a4cc6d, 0x2f79, 0x4f5d, {0x96, 0x48, 0x2f, 0x52, 0xe5, 0xb1, 0x39, 0xaf}};
constexpr GUID k_control_uuid = {0x623e284e, 0x1070, 0x4112, {0x94, 0xc4, 0xd1, 0x2a, 0xd5, 0x03, 0x43, 0x66}};
constexpr GUID k_ad_hoc_uuid = {0x74103b90, 0x29af, 0x413f, {0xa2, 0x03, 0xa3, 0xeb, 0x4f, 0x7e, 0x95, 0xb8}};

constexpr RPC_SERVER_INTERFACE server(const GUID& uuid, const RPC_DISPATCH_TABLE* table) {
  return {sizeof(RPC_SERVER_INTERFACE), {uuid, {4, 0}}, k_transfer_syntax, table, 0, nullptr, nullptr, nullptr, 0};
}

constexpr RPC_CLIENT_INTERFACE client(const GUID& uuid) {
  return {sizeof(RPC_CLIENT_INTERFACE), {uuid, {4, 0}}, k_transfer_syntax, nullptr, 0, nullptr, 0, nullptr, 0};
}

}  // namespace

RPC_SERVER_INTERFACE EventRoutingRpcV1_server = server(k_v1_uuid, &k_v1_table);
RPC_SERVER_INTERFACE DriftonRoutingRpcV3_server = server(k_v3_uuid, &k_v3_table);
RPC_SERVER_INTERFACE EventRoutingRpcV5_server = server(k_v5_uuid, &k_v5_table);
RPC_SERVER_INTERFACE EventRoutingRpcControl_server = server(k_control_uuid, &k_control_table);
RPC_SERVER_INTERFACE AdHocEventRpc_server = server(k_ad_hoc_uuid, &k_ad_hoc_table);
const RPC_CLIENT_INTERFACE EventRoutingRpcV1_client = client(k_v1_uuid);
const RPC_CLIENT_INTERFACE DriftonRoutingRpcV3_client = client(k_v3_uuid);
const RPC_CLIENT_INTERFACE EventRoutingRpcV5_client = client(k_v5_uuid);
const RPC_CLIENT_INTERFACE EventRoutingRpcControl_client = client(k_control_uuid);
const RPC_CLIENT_INTERFACE AdHocEventRpc_client = client(k_ad_hoc_uuid);

void SetSecureContextRundown(void (*rundown)(void* context)) { g_rundown = rundown; }

}  // namespace plx::event_routing::rpc::wire
