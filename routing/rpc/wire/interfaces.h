// The wire contract of the transport: the five RPC interfaces (all version 4.0 over "ncalrpc"), their
// procedures in number order with their arguments, the client stubs over the runtime's call primitive, and
// the server side as manager entry-point tables that the runtime dispatches to.
//
// | interface                | UUID                                 | procedures                                      |
// | `EventRoutingRpcV1`      | a9332c12-60a0-4032-8fdf-afec4b4b8002 | 0 CreateSecureContext, 1 CallConfirmSecureContext, |
// |                          |                                      | 2 CloseSecureContext, 3 CallSendEvent,          |
// |                          |                                      | 4 CallSendRequest, 5 AskForResending            |
// | `DriftonRoutingRpcV3`    | f2e50b56-92a9-451b-8b3a-6e66e10a6012 | 0 CreateSecureContext, 1 CloseSecureContext,    |
// |                          |                                      | 2 CallSendDrifton                               |
// | `EventRoutingRpcV5`      | 56a4cc6d-2f79-4f5d-9648-2f52e5b139af | 0 CreateSecureContext, 1 CloseSecureContext,    |
// |                          |                                      | 2-4 CallSendEvent/Request/Drifton (async),      |
// |                          |                                      | 5 SendRequestNoContext, 6 SendDriftonNoContext  |
// | `EventRoutingRpcControl` | 623e284e-1070-4112-94c4-d12ad5034366 | 0 ConnectBack, 1 ProbeEndpoint                  |
// | `AdHocEventRpc`          | 74103b90-29af-413f-b203-a3eb4f7e95b8 | 0 SendAdHocEvent (async)                        |
//
// Typed data travels as triples (type name, bytes, count); out triples are `malloc`ed by the server side and
// freed by the caller with `free`. Context handles are strict: a handle opened through one interface is
// taken only by that interface's procedures.
//
// Threading: the stubs may be called from any thread; the runtime calls the entry points on its threads.
#pragma once

#include <cstdint>

#include "platform/rpc/rpc.h"

namespace plx::event_routing::rpc::wire {

// The client's handle of a secure context.
using SecureContextHandle = platform::rpc::client_context;

extern RPC_SERVER_INTERFACE EventRoutingRpcV1_server;
extern RPC_SERVER_INTERFACE DriftonRoutingRpcV3_server;
extern RPC_SERVER_INTERFACE EventRoutingRpcV5_server;
extern RPC_SERVER_INTERFACE EventRoutingRpcControl_server;
extern RPC_SERVER_INTERFACE AdHocEventRpc_server;
extern const RPC_CLIENT_INTERFACE EventRoutingRpcV1_client;
extern const RPC_CLIENT_INTERFACE DriftonRoutingRpcV3_client;
extern const RPC_CLIENT_INTERFACE EventRoutingRpcV5_client;
extern const RPC_CLIENT_INTERFACE EventRoutingRpcControl_client;
extern const RPC_CLIENT_INTERFACE AdHocEventRpc_client;

// Server entry points. A context argument is the value the server gave the handle; a null value returned by
// CreateSecureContext opens no handle, and CloseSecureContext closes the handle when it nulls the value.
// Asynchronous entry points complete their call with RpcAsyncCompleteCall (the status as the reply).
struct CommonEpv {
  void* (*CreateSecureContext)(handle_t binding, const wchar_t* connection_string, std::int32_t cookie);
  void (*CloseSecureContext)(void** context);
};

struct EventRoutingRpcV1_epv {
  CommonEpv common;
  void (*CallConfirmSecureContext)(handle_t binding, std::int32_t cookie);
  std::int32_t (*CallSendEvent)(void* context, const char* path, const char* type, const unsigned char* bytes,
                                std::uint32_t count, const unsigned char* parameters, std::uint32_t parameter_count);
  std::int32_t (*CallSendRequest)(void* context, const char* path, const char* type, const unsigned char* bytes,
                                  std::uint32_t count, char** out_type, unsigned char** out_bytes,
                                  std::uint32_t* out_count, char** error_type, unsigned char** error_bytes,
                                  std::uint32_t* error_count, const unsigned char* parameters,
                                  std::uint32_t parameter_count);
  std::int32_t (*AskForResending)(void* context, const char* mask, const wchar_t* connection_string,
                                  std::int32_t kind, std::int32_t session);
};

// The drifton arguments after the context (or binding): path, input triple, output triple sent in, new
// output triple, error triple sent in, new error triple, routing parameters.
struct drifton_arguments {
  const char* path;
  const char* type;
  const unsigned char* bytes;
  std::uint32_t count;
  const char* out_type;
  const unsigned char* out_bytes;
  std::uint32_t out_count;
  char** new_out_type;
  unsigned char** new_out_bytes;
  std::uint32_t* new_out_count;
  const char* error_type;
  const unsigned char* error_bytes;
  std::uint32_t error_count;
  char** new_error_type;
  unsigned char** new_error_bytes;
  std::uint32_t* new_error_count;
  const unsigned char* parameters;
  std::uint32_t parameter_count;
};

// The request arguments after the context (or binding).
struct request_arguments {
  const char* path;
  const char* type;
  const unsigned char* bytes;
  std::uint32_t count;
  char** out_type;
  unsigned char** out_bytes;
  std::uint32_t* out_count;
  char** error_type;
  unsigned char** error_bytes;
  std::uint32_t* error_count;
  const unsigned char* parameters;
  std::uint32_t parameter_count;
};

struct event_arguments {
  const char* path;
  const char* type;
  const unsigned char* bytes;
  std::uint32_t count;
  const unsigned char* parameters;
  std::uint32_t parameter_count;
};

struct DriftonRoutingRpcV3_epv {
  CommonEpv common;
  std::int32_t (*CallSendDrifton)(void* context, const drifton_arguments& arguments);
};

struct EventRoutingRpcV5_epv {
  CommonEpv common;
  void (*CallSendEvent)(PRPC_ASYNC_STATE state, void* context, const event_arguments& arguments);
  void (*CallSendRequest)(PRPC_ASYNC_STATE state, void* context, const request_arguments& arguments);
  void (*CallSendDrifton)(PRPC_ASYNC_STATE state, void* context, const drifton_arguments& arguments);
  void (*SendRequestNoContext)(PRPC_ASYNC_STATE state, handle_t binding, const request_arguments& arguments);
  void (*SendDriftonNoContext)(PRPC_ASYNC_STATE state, handle_t binding, const drifton_arguments& arguments);
};

struct EventRoutingRpcControl_epv {
  void (*ConnectBack)(handle_t binding, const wchar_t* connection_string);
  void (*ProbeEndpoint)(handle_t binding);
};

struct AdHocEventRpc_epv {
  void (*SendAdHocEvent)(PRPC_ASYNC_STATE state, handle_t binding, const event_arguments& arguments);
};

// The rundown of an orphaned secure context: the transport's CloseSecureContext routine.
void SetSecureContextRundown(void (*rundown)(void* context));

// Client stubs; they raise the runtime's exceptions (call them inside a guard).
std::int32_t CallSendEventV1(SecureContextHandle context, const event_arguments& arguments);
std::int32_t CallSendRequestV1(SecureContextHandle context, const request_arguments& arguments);
std::int32_t AskForResending(SecureContextHandle context, const char* mask, const wchar_t* connection_string,
                             std::int32_t kind, std::int32_t session);
std::int32_t CallSendDriftonV3(SecureContextHandle context, const drifton_arguments& arguments);
// Asynchronous: the outputs are written when the caller completes the call. The synchronous procedures of V1
// and V3 have the asynchronous client form too (the same frames): local RPC bounds and cancels a call only so.
void CallSendEventV1(PRPC_ASYNC_STATE state, SecureContextHandle context, const event_arguments& arguments);
void CallSendRequestV1(PRPC_ASYNC_STATE state, SecureContextHandle context, const request_arguments& arguments);
void CallSendDriftonV3(PRPC_ASYNC_STATE state, SecureContextHandle context, const drifton_arguments& arguments);
void CallSendEventV5(PRPC_ASYNC_STATE state, SecureContextHandle context, const event_arguments& arguments);
void CallSendRequestV5(PRPC_ASYNC_STATE state, SecureContextHandle context, const request_arguments& arguments);
void CallSendDriftonV5(PRPC_ASYNC_STATE state, SecureContextHandle context, const drifton_arguments& arguments);
void SendRequestNoContext(PRPC_ASYNC_STATE state, handle_t binding, const request_arguments& arguments);
void SendDriftonNoContext(PRPC_ASYNC_STATE state, handle_t binding, const drifton_arguments& arguments);
// The handshake's calls, the close of a context and the probe, asynchronous only (a module close must be able
// to end a routine that waits in one): CreateSecureContext's `handle` receives the new context's wire handle
// when the caller completes the call (take it with platform::rpc::take_context on the same binding);
// CloseSecureContext's the handle the server gives back (apply it with platform::rpc::update_context).
void CreateSecureContext(PRPC_ASYNC_STATE state, const RPC_CLIENT_INTERFACE& interface_spec, handle_t binding,
                         const wchar_t* connection_string, std::int32_t cookie, platform::rpc::context_wire* handle);
void CallConfirmSecureContext(PRPC_ASYNC_STATE state, handle_t binding, std::int32_t cookie);
void ConnectBack(PRPC_ASYNC_STATE state, handle_t binding, const wchar_t* connection_string);
void CloseSecureContext(PRPC_ASYNC_STATE state, const RPC_CLIENT_INTERFACE& interface_spec, SecureContextHandle context,
                        platform::rpc::context_wire* handle);
void ProbeEndpoint(PRPC_ASYNC_STATE state, handle_t binding);
void SendAdHocEvent(PRPC_ASYNC_STATE state, handle_t binding, const event_arguments& arguments);

}  // namespace plx::event_routing::rpc::wire
