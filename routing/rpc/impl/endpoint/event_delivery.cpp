// The delivery of an event to one remote endpoint: the queued record, the start of its call (asynchronous
// over V5, a task of the endpoint's container over V1), and the result handler that completes the outcome
// and retries once over a fresh context after a broken connection. Stop cancels what is still in flight: an
// asynchronous call through its wait, a synchronous one through the runtime's cancel of its thread.
#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/objects/objects.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/calls/async_call.h"
#include "routing/rpc/impl/calls/context_calls.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/wire/call_guards.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks_module.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "7E0F0203";
constexpr const char* k_event_guard = "plx::event_routing::rpc::CallEventRoutingSafe";

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

std::string utf8(const std::wstring& text) { return strings::ToUtf8(text); }

}  // namespace

SendOutcome::SendOutcome() : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

SendOutcome::~SendOutcome() {
  if (done_) CloseHandle(done_);
}

void SendOutcome::Complete(std::uint32_t status) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (completed_) return;
    completed_ = true;
    status_ = status;
  }
  SetEvent(done_);
}

void SendOutcome::Fail(std::exception_ptr failure) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (completed_) return;
    completed_ = true;
    failure_ = std::move(failure);
  }
  SetEvent(done_);
}

bool SendOutcome::Wait(threading::duration timeout) const {
  return WaitForSingleObject(done_, threading::timeout_to_milliseconds(timeout)) == WAIT_OBJECT_0;
}

std::uint32_t SendOutcome::Get() const {
  WaitForSingleObject(done_, INFINITE);
  const std::lock_guard<std::mutex> guard(lock_);
  if (failure_) std::rethrow_exception(failure_);
  return status_;
}

std::shared_ptr<SendOutcome> RpcEndpoint::SendEvent(const full_endpoint_descr& target, const std::string& path,
                                                    const const_data& data, routing_parameters& parameters,
                                                    std::vector<std::uint8_t>& serialized, bool direct) {
  try {
    if (!PrepareFor(monitored_kind::event, target, parameters, serialized, direct)) return nullptr;
    const bool synchronous = parameters.count("synchronous") != 0;
    // Nobody waits without "synchronous", yet the call still ends within 30 seconds.
    const threading::duration timeout =
        CallTimeoutOf(parameters, "synchronous", threading::timeout_from_seconds(30));
    QueuedEvent record = MakeQueuedEvent(target, path, data, parameters, serialized, timeout);
    std::shared_ptr<SendOutcome> result = record.result;
    SendQueuedEvent(std::move(record), true);
    if (synchronous && !result->Wait(timeout)) {
      log::Info(site(__LINE__), "event {} being sent from {} to {} synchronously didn't finish in allocated time",
                path, utf8(GetName()), utf8(target.endpoint_name));
    }
    return result;
  } catch (const exceptions::fatal& e) {
    log::Fatal(site(__LINE__), e, "Sending event {} failed.", path);
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "Sending event {} failed.", path);
  }
  return nullptr;
}

QueuedEvent RpcEndpoint::MakeQueuedEvent(const full_endpoint_descr& target, const std::string& path,
                                         const const_data& data, const routing_parameters& parameters,
                                         const std::vector<std::uint8_t>& serialized,
                                         threading::duration timeout) const {
  QueuedEvent record;
  record.target = target;
  record.path = path;
  record.data = data;
  record.parameters = serialized;
  record.timeout = timeout;
  if (GetModule().GetSendMonitors().WatchesEvent(parameters)) record.monitored.emplace();
  if (PeerWantsJson(target, data)) {
    mutable_data json;
    if (!ConvertDataToJson(data, json)) {
      throw exceptions::error(exceptions::error_formatted, -1, "could not convert data for {} to json", path);
    }
    routing_parameters copy = parameters;
    copy["custom_as_json"] = {1, ""};
    record.data = std::move(json);
    record.parameters = event_routing::impl::SerializeRoutingParameters(copy);
  }
  return record;
}

void RpcEndpoint::SendQueuedEvent(QueuedEvent record, bool may_retry) {
  std::shared_ptr<SecureContextWrapper> context = GetOrCreateCallContext(record.target);
  if (!context || !context->V1()) {
    log::Debug(site(__LINE__), L"couldn't create secure context for {}", record.target.endpoint_name);
    record.result->Complete(0);
    return;
  }
  auto [status, call] = CallSendEvent(record, std::move(context));
  if (status != 0) {
    log::Error(site(__LINE__), "trying to send event {} to {} failed with error code {}", record.path,
               utf8(record.target.object_binding), status);
    record.result->Complete(static_cast<std::uint32_t>(status));
    return;
  }
  const std::string name = record.path + " result_handler";
  tasklib::submit(*tasks_, tasklib::GetTasksModule()->get_global_processor(), name,
                  [self = shared_from_this(), record = std::move(record), call = std::move(call), may_retry]() mutable {
                    if (!self->HandleSendResult(record, call, may_retry)) {
                      self->ReportEventSent(record);
                      return;
                    }
                    self->DropCallContext(record.target.object_binding);
                    self->SendQueuedEvent(std::move(record), false);
                  });
}

void RpcEndpoint::ReportEventSent(const QueuedEvent& record) const {
  if (!record.monitored) return;
  // A stopping endpoint drains its container: no monitoring send is started from inside that.
  if (stopping_ && WaitForSingleObject(stopping_, 0) == WAIT_OBJECT_0) return;
  GetModule().GetSendMonitors().ReportEvent(record.path, record.data, full_.connection_string,
                                            record.target.connection_string, *record.monitored);
}

std::pair<unsigned long, tasklib::task<unsigned long>> RpcEndpoint::CallSendEvent(
    const QueuedEvent& record, std::shared_ptr<SecureContextWrapper> context) {
  const const_data& data = record.data;
  if (data && !data->GetData().IsSerializable()) {
    log::Error(site(__LINE__), "trying to send unserializable data with event {} via RPC", record.path);
    return {87, {}};
  }
  std::string type;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t count = 0;
  if (data) {
    type = data->GetData().GetTypeName();
    count = static_cast<std::uint32_t>(data->GetData().GetSerializedData(&bytes));
  }
  if (wire::SecureContextHandle v5 = context->V5()) {
    const std::string name = "CallSendEvent " + record.path;
    const wire::event_arguments arguments{record.path.c_str(), type.c_str(), ToBytePtr(bytes, count), count,
                                          ToBytePtr(record.parameters.data(), record.parameters.size()),
                                          static_cast<std::uint32_t>(record.parameters.size())};
    RpcAsyncStateWithEvent state;
    auto started = StartCallSendEvent(name, state, tasks_, v5, arguments, record.timeout);
    if (started.first == 0) return started;
    // A call that cannot even start (the peer's end of the connection is gone) is a broken connection.
    const unsigned long code = started.first;
    return {0, EndedTask(name, [code]() -> unsigned long { RaiseRpcCallFailed(k_event_guard, code); })};
  }
  log::Debug(site(__LINE__), "er::rpc sending {} via v1 ctx", record.path);
  // The task owns what the call reads: the context, the data and a copy of the parameters.
  auto body = [context = std::move(context), path = record.path, type, data, parameters = record.parameters,
               timeout = record.timeout]() -> unsigned long {
    const std::uint8_t* serialized = nullptr;
    const std::uint32_t size = data ? static_cast<std::uint32_t>(data->GetData().GetSerializedData(&serialized)) : 0;
    const wire::event_arguments arguments{path.c_str(), type.c_str(), ToBytePtr(serialized, size), size,
                                          ToBytePtr(parameters.data(), parameters.size()),
                                          static_cast<std::uint32_t>(parameters.size())};
    wire::SecureContextHandle v1 = context->V1();
    return static_cast<unsigned long>(CallSynchronousCancellable(
        k_event_guard, timeout, [&](PRPC_ASYNC_STATE s) { wire::CallSendEventV1(s, v1, arguments); }));
  };
  return {0, tasklib::submit(*tasks_, tasklib::GetTasksModule()->get_global_processor(),
                             "er::rpc sending " + record.path + " via v1 ctx", std::move(body))};
}

bool RpcEndpoint::HandleSendResult(QueuedEvent& record, const tasklib::task<unsigned long>& call, bool may_retry) {
  const std::string target = utf8(record.target.object_binding);
  // Stop sets its event before it drains the container, and the drain may run this handler inline while the
  // call is still pending in that same container: waiting for it then would never end.
  if (stopping_ && WaitForSingleObject(stopping_, 0) == WAIT_OBJECT_0 && !call.wait_for(0)) {
    record.result->Complete(k_send_cancelled);
    return false;
  }
  call.wait_for(threading::infinite);
  if (call.get_typed()->is_task_cancelled() || tasklib::this_task::is_cancelled()) {
    record.result->Complete(k_send_cancelled);
    return false;
  }
  try {
    const unsigned long status = call.get();
    // An asynchronous call whose connection broke, or whose context handle the server no longer knows: as
    // an RPC exception of the synchronous form.
    if (status == static_cast<unsigned long>(RPC_S_CALL_FAILED) ||
        status == static_cast<unsigned long>(RPC_X_SS_CONTEXT_MISMATCH)) {
      RaiseRpcCallFailed(k_event_guard, status);
    }
    if (status != 0) {
      log::Warning(site(__LINE__), "Sending event {} to {} failed with error code {}", record.path, target, status);
    }
    record.result->Complete(static_cast<std::uint32_t>(status));
  } catch (const rpc_call_failed&) {
    if (may_retry) return true;
    log::Error(site(__LINE__), "Sending event {} to {} failed after retry.", record.path, target);
    record.result->Complete(k_send_failed_after_retry);
  } catch (const tasklib::canceled_exception&) {
    record.result->Complete(k_send_cancelled);
  } catch (const tasklib::return_value_not_stored_yet&) {
    // The call's task ended without running: cancelled with its container.
    record.result->Complete(k_send_cancelled);
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "Sending event {} to {} failed.", record.path, target);
    record.result->Fail(std::current_exception());
  }
  return false;
}

}  // namespace plx::event_routing::rpc::impl
