// The wire contract of the antivirus service's task interface (908d4c23-138f-4ac5-af4a-08584ae7c67b 1.0 over
// "ncalrpc", endpoint "<brand prefix>Task") and its client stubs over the runtime's call primitive. The
// engine calls procedures 0 and 21; 1 closes a context. Procedures 2 to 20 exist only so that 21 keeps its
// number and are not declared here. Contexts are strict context handles of the interface.
//
// | no. | procedure             | arguments                               | reply                         |
// | 0   | TaskRpcOpenContext    | none                                    | context                       |
// | 1   | TaskRpcCloseContext   | context                                 | i32 result, context (null)    |
// | 21  | TaskRpcUpdateStatus   | context, seven i32, wide string         | i32 result                    |
//
// A failed call raises its RPC status; a null input context raises RPC_X_SS_IN_NULL_CONTEXT before anything
// is sent, as generated stubs do (closing a null one raises RPC_X_SS_CONTEXT_MISMATCH).
//
// Threading: the stubs may be called from any thread.
#pragma once

#include "platform/rpc/rpc.h"

namespace plx::services::connector::wire {

inline constexpr GUID k_task_uuid = {0x908d4c23, 0x138f, 0x4ac5, {0xaf, 0x4a, 0x08, 0x58, 0x4a, 0xe7, 0xc6, 0x7b}};

extern const RPC_CLIENT_INTERFACE Task_client;

inline constexpr unsigned k_open_context = 0;
inline constexpr unsigned k_close_context = 1;
inline constexpr unsigned k_update_status = 21;

using task_context = plx::platform::rpc::client_context;

task_context TaskRpcOpenContext(handle_t binding);
long TaskRpcCloseContext(task_context* context);
long TaskRpcUpdateStatus(task_context context, long task_id, long stage, long stage_count, long reserved,
                         long second_value, long main_percent, long finished, const wchar_t* text);

}  // namespace plx::services::connector::wire
