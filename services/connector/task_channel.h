// The client side of the antivirus service's task channel: one process-wide local-RPC binding to the
// service's task interface (services/connector/task_interface.h) and one process-wide context handle,
// through which a run performed as one of the service's tasks reports its status; the service's reply 42011
// asks the run to cancel.
//
// The binding asks mutual authentication of LocalSystem: a process of another account serving the
// endpoint's name (while the service is down) gets no call, and the call fails as if nobody listened.
//
// Threading: CallTaskStatus from any thread; opening a context is serialised, and a thread that finds the
// context replaced by another thread uses the replacement. CreateTaskBinding and FreeTaskBinding are called
// by the connector under its own lock, never while a CallTaskStatus runs.
#pragma once

#include <cstdint>

#include "platform/rpc/rpc.h"

namespace plx::services::connector {

// The service's reply to a status that asks the run to cancel.
inline constexpr std::int32_t kTaskCancelRequested = 42011;
// The service answered the open request without a context.
inline constexpr std::int32_t kTaskNoContext = static_cast<std::int32_t>(0x80046401u);
// No context could be opened (no binding, nobody listening, a server of another account).
inline constexpr std::int32_t kTaskOpenFailed = static_cast<std::int32_t>(0x80046402u);

// The status record: the values in the order the interface takes them.
struct TaskStatusValues {
  std::int32_t task_id = 0;
  std::int32_t stage = 0;
  std::int32_t stage_count = 0;
  std::int32_t reserved = 0;  // always 0
  std::int32_t second_value = 0;  // 0 while the task runs, 100 in the final report
  std::int32_t main_percent = 0;
  std::int32_t finished = 0;  // 1 in the final report
};

// Makes the process-wide binding to "ncalrpc:[<brand prefix>Task]"; the status of the first step that
// failed, 0 on success (a binding already made is kept).
RPC_STATUS CreateTaskBinding();
// Frees the process-wide binding and drops the context locally (the service is not told).
void FreeTaskBinding();

// Sends one status: the service's result, the code of an RPC failure, kTaskNoContext or kTaskOpenFailed.
// A stale context (the service restarted or stopped) is reopened and the status sent again, at most twice
// per call; a third stale answer is the result.
std::int32_t CallTaskStatus(const TaskStatusValues& values, const wchar_t* text);

}  // namespace plx::services::connector
