// The client stubs of the task interface.
#include "services/connector/task_interface.h"

#include <cstdint>
#include <vector>

#include "services/platform_clients/rpc_binding.h"

namespace plx::services::connector::wire {

namespace {

using plx::platform::rpc::wire_reader;
using plx::platform::rpc::wire_writer;

}  // namespace

const RPC_CLIENT_INTERFACE Task_client{
    sizeof(RPC_CLIENT_INTERFACE), {k_task_uuid, {1, 0}}, {}, nullptr, 0, nullptr, 0, nullptr, 0};

task_context TaskRpcOpenContext(handle_t binding) {
  std::vector<std::uint8_t> reply;
  plx::platform::rpc::call(binding, &Task_client, k_open_context, {}, reply);
  wire_reader out(reply.data(), reply.size());
  const plx::platform::rpc::context_wire handle = out.get_context();
  out.finish();
  return plx::platform::rpc::take_context(binding, handle);
}

long TaskRpcCloseContext(task_context* context) {
  // In and out: a null handle names nothing to close, as the runtime answers for one.
  if (!context || !*context) RpcRaiseException(RPC_X_SS_CONTEXT_MISMATCH);
  return pxp::rpc::client::closeContext(Task_client, k_close_context, context);
}

long TaskRpcUpdateStatus(task_context context, long task_id, long stage, long stage_count, long reserved,
                         long second_value, long main_percent, long finished, const wchar_t* text) {
  wire_writer in;
  in.put_context(plx::platform::rpc::context_of(context));  // a null one raises RPC_X_SS_IN_NULL_CONTEXT
  if (!text) RpcRaiseException(RPC_X_NULL_REF_POINTER);  // [in, string] is a reference pointer
  for (long value : {task_id, stage, stage_count, reserved, second_value, main_percent, finished}) {
    in.put_i32(static_cast<std::int32_t>(value));
  }
  in.put_wstring(text);
  std::vector<std::uint8_t> reply;
  plx::platform::rpc::call_in_context(context, &Task_client, k_update_status, in, reply);
  wire_reader out(reply.data(), reply.size());
  const long result = out.get_i32();
  out.finish();
  return result;
}

}  // namespace plx::services::connector::wire
