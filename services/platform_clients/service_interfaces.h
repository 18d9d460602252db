// The wire contract of the two service-platform interfaces (both version 1.0 over "ncalrpc", no static
// endpoint: the services register them with the endpoint mapper) and their client stubs over the runtime's
// call primitive. Every procedure takes the binding first (after the asynchronous state where there is one)
// and returns a 32-bit result; a failed call raises its RPC status. Out byte arrays are `malloc`ed and freed
// by the caller.
//
// | interface | UUID                                 | procedures                                               |
// | Kernvit   | 27ecede4-7987-44af-ab7d-eeacd740a084 | 0 State, 1 Start, 2 Stop, 3 Reinitialize, 4 OpenSubscription, |
// |           |                                      | 5 CloseSubscription, 6 WaitStatus (async), 7 QueryProperty,  |
// |           |                                      | 8 Upload, 9 EnableBITSService, 10 EnableWinUpdService        |
// | Vtu       | dbe95f8e-2be7-4b70-96f3-369be27fa432 | 0 DiscoverProducts (async), 1 QueryProductIds,               |
// |           |                                      | 2 QueryProductProperty, 3 QueryProductProperties,            |
// |           |                                      | 4 QueryAllProductProperties, 5 UpdateProductProperty,        |
// |           |                                      | 6 SendProductMessage, 7 SendClickstreamEvent,                |
// |           |                                      | 8 OpenSubscription, 9 CloseSubscription, 10 WaitChanges (async) |
//
// Subscription contexts are strict context handles of their interface.
//
// Threading: the stubs may be called from any thread.
#pragma once

#include "platform/rpc/rpc.h"

namespace pxp::rpc::wire {

inline constexpr GUID k_kernvit_uuid = {0x27ecede4, 0x7987, 0x44af, {0xab, 0x7d, 0xee, 0xac, 0xd7, 0x40, 0xa0, 0x84}};
inline constexpr GUID k_vtu_uuid = {0xdbe95f8e, 0x2be7, 0x4b70, {0x96, 0xf3, 0x36, 0x9b, 0xe2, 0x7f, 0xa4, 0x32}};

extern const RPC_CLIENT_INTERFACE Kernvit_client;
extern const RPC_CLIENT_INTERFACE Vtu_client;

using subscription_context = plx::platform::rpc::client_context;

long Kernvit_State(handle_t binding, long* status);
long Kernvit_Start(handle_t binding);
long Kernvit_Stop(handle_t binding);
long Kernvit_Reinitialize(handle_t binding);
long Kernvit_OpenSubscription(handle_t binding, subscription_context* context);
long Kernvit_CloseSubscription(handle_t binding, subscription_context* context);
void Kernvit_WaitStatus(PRPC_ASYNC_STATE state, handle_t binding, subscription_context context, long wait_limit,
                        long* status);
long Kernvitan_QueryProperty(handle_t binding, const unsigned char* name, unsigned char** value,
                             unsigned long* count);
long Kernvit_Upload(handle_t binding, long value);
long Kernvit_EnableBITSService(handle_t binding);
long Kernvit_EnableWinUpdService(handle_t binding);

void Vtu_DiscoverProducts(PRPC_ASYNC_STATE state, handle_t binding, long wait_limit, const unsigned char* text);
long Vtu_QueryProductIds(handle_t binding, unsigned char** bytes, unsigned long* count);
long Vtu_QueryProductProperty(handle_t binding, const unsigned char* product_id, const unsigned char* name,
                              unsigned char** bytes, unsigned long* count);
long Vtu_QueryProductProperties(handle_t binding, const unsigned char* product_id, unsigned char** bytes,
                                unsigned long* count);
long Vtu_QueryAllProductProperties(handle_t binding, unsigned char** bytes, unsigned long* count);
long Vtu_UpdateProductProperty(handle_t binding, const unsigned char* product_id, const unsigned char* name,
                               const unsigned char* value);
long Vtu_SendProductMessage(handle_t binding, const unsigned char* product_id, const unsigned char* message);
long Vtu_SendClickstreamEvent(handle_t binding, const unsigned char* event_id, const unsigned char* parameters);
long Vtu_OpenSubscription(handle_t binding, subscription_context* context);
long Vtu_CloseSubscription(handle_t binding, subscription_context* context);
void Vtu_WaitChanges(PRPC_ASYNC_STATE state, handle_t binding, subscription_context context, long wait_limit,
                     unsigned char** bytes, unsigned long* count);

}  // namespace pxp::rpc::wire
