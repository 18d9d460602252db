// The client stubs of the Kernvit and Vtu interfaces. Every reply starts with the procedure's 32-bit result.
#include "services/platform_clients/service_interfaces.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "services/platform_clients/rpc_binding.h"

namespace pxp::rpc::wire {

namespace {

using plx::platform::rpc::wire_reader;
using plx::platform::rpc::wire_writer;

RPC_CLIENT_INTERFACE make(const GUID& uuid) {
  return RPC_CLIENT_INTERFACE{sizeof(RPC_CLIENT_INTERFACE), {uuid, {1, 0}}, {}, nullptr, 0, nullptr, 0, nullptr, 0};
}

const char* text(const unsigned char* s) { return reinterpret_cast<const char*>(s); }

// One synchronous call; `read` takes the outputs after the result.
template <class Read>
long call(handle_t binding, const RPC_CLIENT_INTERFACE& spec, unsigned procedure, const wire_writer& in, Read read) {
  std::vector<std::uint8_t> reply;
  plx::platform::rpc::call(binding, &spec, procedure, in, reply);
  wire_reader out(reply.data(), reply.size());
  const long result = out.get_i32();
  read(out);
  out.finish();
  return result;
}

long call(handle_t binding, const RPC_CLIENT_INTERFACE& spec, unsigned procedure, const wire_writer& in = {}) {
  return call(binding, spec, procedure, in, [](wire_reader&) {});
}

// A procedure with one out byte array: the pointer and its count.
auto read_bytes(unsigned char** bytes, unsigned long* count) {
  return [=](wire_reader& out) {
    std::uint32_t n = 0;
    unsigned char* value = out.get_bytes(n);
    if (!bytes || !count) {
      std::free(value);
      RpcRaiseException(RPC_X_NULL_REF_POINTER);
    }
    *bytes = value;
    *count = n;
  };
}

wire_writer strings(std::initializer_list<const unsigned char*> values) {
  wire_writer in;
  for (const unsigned char* value : values) {
    if (!value) RpcRaiseException(RPC_X_NULL_REF_POINTER);  // [in, string] arguments are reference pointers
    in.put_string(text(value));
  }
  return in;
}

long open_subscription(handle_t binding, const RPC_CLIENT_INTERFACE& spec, unsigned procedure,
                       subscription_context* context) {
  if (!context) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  plx::platform::rpc::context_wire handle;
  const long result = call(binding, spec, procedure, {}, [&](wire_reader& out) { handle = out.get_context(); });
  *context = plx::platform::rpc::take_context(binding, handle);
  return result;
}

long close_subscription(const RPC_CLIENT_INTERFACE& spec, unsigned procedure, subscription_context* context) {
  if (!context || !*context) RpcRaiseException(RPC_X_SS_CONTEXT_MISMATCH);
  return pxp::rpc::client::closeContext(spec, procedure, context);
}

wire_writer wait_arguments(subscription_context context, long wait_limit) {
  wire_writer in;
  in.put_context(plx::platform::rpc::context_of(context));
  in.put_i32(static_cast<std::int32_t>(wait_limit));
  return in;
}

}  // namespace

const RPC_CLIENT_INTERFACE Kernvit_client = make(k_kernvit_uuid);
const RPC_CLIENT_INTERFACE Vtu_client = make(k_vtu_uuid);

long Kernvit_State(handle_t binding, long* status) {
  return call(binding, Kernvit_client, 0, {}, [&](wire_reader& out) {
    const long value = out.get_i32();
    if (!status) RpcRaiseException(RPC_X_NULL_REF_POINTER);
    *status = value;
  });
}

long Kernvit_Start(handle_t binding) { return call(binding, Kernvit_client, 1); }
long Kernvit_Stop(handle_t binding) { return call(binding, Kernvit_client, 2); }
long Kernvit_Reinitialize(handle_t binding) { return call(binding, Kernvit_client, 3); }

long Kernvit_OpenSubscription(handle_t binding, subscription_context* context) {
  return open_subscription(binding, Kernvit_client, 4, context);
}

long Kernvit_CloseSubscription(handle_t, subscription_context* context) {
  return close_subscription(Kernvit_client, 5, context);
}

void Kernvit_WaitStatus(PRPC_ASYNC_STATE state, handle_t, subscription_context context, long wait_limit,
                        long* status) {
  if (!context) RpcRaiseException(RPC_X_SS_CONTEXT_MISMATCH);
  plx::platform::rpc::call_async_in_context(state, context, &Kernvit_client, 6, wait_arguments(context, wait_limit),
                                            [status](wire_reader& out) { *status = out.get_i32(); });
}

long Kernvitan_QueryProperty(handle_t binding, const unsigned char* name, unsigned char** value,
                             unsigned long* count) {
  return call(binding, Kernvit_client, 7, strings({name}), read_bytes(value, count));
}

long Kernvit_Upload(handle_t binding, long value) {
  wire_writer in;
  in.put_i32(static_cast<std::int32_t>(value));
  return call(binding, Kernvit_client, 8, in);
}

long Kernvit_EnableBITSService(handle_t binding) { return call(binding, Kernvit_client, 9); }
long Kernvit_EnableWinUpdService(handle_t binding) { return call(binding, Kernvit_client, 10); }

void Vtu_DiscoverProducts(PRPC_ASYNC_STATE state, handle_t binding, long wait_limit, const unsigned char* text) {
  wire_writer in;
  in.put_i32(static_cast<std::int32_t>(wait_limit));
  if (!text) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  in.put_string(reinterpret_cast<const char*>(text));
  plx::platform::rpc::call_async(state, binding, &Vtu_client, 0, in, nullptr);
}

long Vtu_QueryProductIds(handle_t binding, unsigned char** bytes, unsigned long* count) {
  return call(binding, Vtu_client, 1, {}, read_bytes(bytes, count));
}

long Vtu_QueryProductProperty(handle_t binding, const unsigned char* product_id, const unsigned char* name,
                              unsigned char** bytes, unsigned long* count) {
  return call(binding, Vtu_client, 2, strings({product_id, name}), read_bytes(bytes, count));
}

long Vtu_QueryProductProperties(handle_t binding, const unsigned char* product_id, unsigned char** bytes,
                                unsigned long* count) {
  return call(binding, Vtu_client, 3, strings({product_id}), read_bytes(bytes, count));
}

long Vtu_QueryAllProductProperties(handle_t binding, unsigned char** bytes, unsigned long* count) {
  return call(binding, Vtu_client, 4, {}, read_bytes(bytes, count));
}

long Vtu_UpdateProductProperty(handle_t binding, const unsigned char* product_id, const unsigned char* name,
                               const unsigned char* value) {
  return call(binding, Vtu_client, 5, strings({product_id, name, value}));
}

long Vtu_SendProductMessage(handle_t binding, const unsigned char* product_id, const unsigned char* message) {
  return call(binding, Vtu_client, 6, strings({product_id, message}));
}

long Vtu_SendClickstreamEvent(handle_t binding, const unsigned char* event_id, const unsigned char* parameters) {
  return call(binding, Vtu_client, 7, strings({event_id, parameters}));
}

long Vtu_OpenSubscription(handle_t binding, subscription_context* context) {
  return open_subscription(binding, Vtu_client, 8, context);
}

long Vtu_CloseSubscription(handle_t, subscription_context* context) {
  return close_subscription(Vtu_client, 9, context);
}

void Vtu_WaitChanges(PRPC_ASYNC_STATE state, handle_t, subscription_context context, long wait_limit,
                     unsigned char** bytes, unsigned long* count) {
  if (!context) RpcRaiseException(RPC_X_SS_CONTEXT_MISMATCH);
  plx::platform::rpc::call_async_in_context(state, context, &Vtu_client, 10, wait_arguments(context, wait_limit),
                                            read_bytes(bytes, count));
}

}  // namespace pxp::rpc::wire
