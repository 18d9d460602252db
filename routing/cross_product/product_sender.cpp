/*
 * Sends messages to one other product with bounded waits, one at a time per kind. ProductSender
 * wraps each call in a MessageData and hands it to the event, request or drifton sender;
 * MessageSender::Send waits for the turn in Admit, runs DoSend as a task on the shared processor
 * and waits for its end. The task, not the caller, gives the turn back through ReleaseCurrent, so
 * a hung call keeps its kind closed. The turn and the queue change only under the sender's lock.
 */
#include "routing/cross_product/product_sender.h"

#include <algorithm>
#include <utility>

#include "base/log/front_end.h"
#include "framework/mi/version_checks.h"
#include "framework/strings/conversions.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks_module.h"

namespace plx::cross_product::detail {

namespace {

log::LogSite site(int line) { return log::LogSite("xproduct", "8A24312C", line); }

void WarnTimedOut(const MessageData* message, const char* kind, const event_routing::rpc::endpoint_descr& target,
                  std::uint32_t session) {
  if (!message) return;
  const event_routing::rpc::full_endpoint_descr full(target, session);
  log::Warning(site(__LINE__), "Sending {} {} to {} timed out.", message->path, kind,
               strings::ToUtf8(full.string_binding));
}

}  // namespace

MessageSender::MessageSender(std::shared_ptr<tasklib::task_processor_ifc> processor,
                             std::shared_ptr<event_routing::rpc::IRpcEndpoint> endpoint_,
                             const event_routing::rpc::endpoint_descr& target, std::uint32_t session_,
                             threading::duration timeout)
    : endpoint(std::move(endpoint_)),
      target_descr(target),
      session(session_),
      send_processor(std::move(processor)),
      send_timeout(timeout),
      tasks(tasklib::MakeTaskContainer()) {}

// Compares strictly: with a 10 second time-out, a message in flight since second 100 has not
// overrun at 110, but has just after it. Without a message in flight nothing can overrun.
bool MessageSender::Overrun(std::int64_t now) const {
  return in_flight && threading::universal_timeout(static_cast<std::int64_t>(in_flight_since)) + send_timeout <
                          threading::universal_timeout(now);
}

bool MessageSender::Admit(const std::shared_ptr<MessageData>& message) {
  const std::int64_t now = threading::unbiased_now();
  // Taken before the lock, so time spent getting the lock counts against the wait.
  const threading::universal_timeout deadline = threading::universal_timeout(now) + send_timeout;
  std::unique_lock<std::mutex> guard(lock);
  if (!in_flight) {
    in_flight = message;
    in_flight_since = static_cast<std::uint64_t>(now);
    return true;
  }
  if (Overrun(now)) return false;  // stuck: refused at once
  waiting.push_back(message);
  const auto queued = [&] { return std::find(waiting.begin(), waiting.end(), message) != waiting.end(); };
  // Three things end the wait before the deadline: the turn was handed over, the message in flight
  // overran, or Send emptied the queue after a time-out.
  tasklib::this_task::wait(turn_changed, guard, deadline.remaining_from(now), [&] {
    return in_flight == message || Overrun(threading::unbiased_now()) || !queued();
  });
  // Tested before the queue is touched: a turn handed over just as the wait ran out must still be
  // used, or nobody would release it.
  if (in_flight == message) return true;
  if (const auto found = std::find(waiting.begin(), waiting.end(), message); found != waiting.end()) {
    waiting.erase(found);
  }
  return false;
}

void MessageSender::ReleaseCurrent() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (waiting.empty()) {
      in_flight.reset();
      in_flight_since = 0;
    } else {
      // The turn passes straight to the oldest waiter without the lock being dropped, so a new
      // message cannot slip past the queue. Its time in flight starts now, not when it was queued.
      in_flight = std::move(waiting.front());
      waiting.pop_front();
      in_flight_since = static_cast<std::uint64_t>(threading::unbiased_now());
    }
  }
  turn_changed.notify_all();
}

bool MessageSender::Send(const std::shared_ptr<MessageData>& message) {
  if (!Admit(message)) {
    OnTimeout(message);
    return false;
  }
  // The task keeps this sender alive: a send that outlives its caller's wait still releases its turn here.
  const std::shared_ptr<MessageSender> self = shared_from_this();
  tasklib::task<bool> sending;
  try {
    sending = tasklib::submit(*tasks, send_processor, "cross_product::send " + message->path, [self, message] {
      bool result = false;
      try {
        result = self->DoSend(*message);
      } catch (...) {
        // The turn must go back on failure as well, or the kind would stay closed; the exception
        // itself reaches a caller still waiting through sending.get().
        self->ReleaseCurrent();
        throw;
      }
      self->ReleaseCurrent();
      return result;
    });
  } catch (...) {
    ReleaseCurrent();  // never submitted: the turn goes on
    throw;
  }
  // A fresh time-out counts from here, on top of the wait in Admit: with 10 seconds, a message
  // admitted after 9 may take 19 in all.
  if (!sending.wait_for(send_timeout)) {
    {
      std::unique_lock<std::mutex> guard(lock);
      // Asked again under the lock: a send that ended since the wait gave up counts as sent, and
      // the waiting messages stay queued.
      if (!sending.wait_for(0)) {
        waiting.clear();  // their senders give up in Admit
        guard.unlock();
        turn_changed.notify_all();
        OnTimeout(message);
        return false;
      }
    }
  }
  return sending.get();
}

bool EventSender::DoSend(MessageData& message) {
  endpoint->BroadcastEvent(target_descr, session, message.path,
                           std::const_pointer_cast<serialization::IDataHolder>(message.input), message.parameters);
  return true;
}

bool RequestSender::DoSend(MessageData& message) {
  return endpoint->SendRequest(target_descr, session, message.path, message.input, message.output, message.error,
                               message.parameters);
}

void RequestSender::OnTimeout(const std::shared_ptr<MessageData>& message) {
  WarnTimedOut(message.get(), "request", target_descr, session);
}

bool DriftonSender::DoSend(MessageData& message) {
  endpoint->SendDrifton(target_descr, session, message.path, message.input, message.output, message.error,
                        message.parameters);
  return true;
}

void DriftonSender::OnTimeout(const std::shared_ptr<MessageData>& message) {
  WarnTimedOut(message.get(), "drifton", target_descr, session);
}

ProductSender::ProductSender(std::wstring product_id_, std::shared_ptr<event_routing::rpc::IRpcEndpoint> endpoint_,
                             const event_routing::rpc::endpoint_descr& target, std::uint32_t session_,
                             threading::duration timeout)
    : product_id(std::move(product_id_)),
      endpoint(std::move(endpoint_)),
      target_descr(target),
      session(session_),
      send_timeout(timeout) {
  const std::string name = strings::ToUtf8(target_descr.GetConnectionString(session));
  // One processor serves the three kinds. Each kind has at most one message in flight, so a hung
  // call holds one of the three workers and leaves the others to the other kinds.
  send_processor = tasklib::GetTasksModule()->create_processor(std::make_shared<ProcessorThreadPolicy>(), name);
  mi::CheckInterfaceVersion(*send_processor, tasklib::task_processor_ifc::type_name, 4);
  event_sender = std::make_shared<EventSender>(send_processor, endpoint, target_descr, session, send_timeout);
  request_sender = std::make_shared<RequestSender>(send_processor, endpoint, target_descr, session, send_timeout);
  drifton_sender = std::make_shared<DriftonSender>(send_processor, endpoint, target_descr, session, send_timeout);
}

void ProductSender::SendEvent(const std::string& path, const event_routing::const_data_ptr& data,
                              const event_routing::routing_parameters& parameters) {
  event_sender->Send(std::make_shared<MessageData>(MessageData{path, data, parameters, {}, {}}));
}

bool ProductSender::SendRequest(const std::string& path, const event_routing::const_data_ptr& input,
                                event_routing::data_ptr& output, event_routing::data_ptr& error,
                                const event_routing::routing_parameters& parameters) {
  // The answer goes into the message, which the task shares, and not into the caller's references:
  // a send that ends after the time-out can still write there when the caller has gone.
  auto message = std::make_shared<MessageData>(MessageData{path, input, parameters, {}, {}});
  // An unhandled request answers false here instead of raising request_was_not_processed.
  event_routing::SetRoutingParameterNumber(message->parameters, "supress_not_processed_exception", 1);
  if (!request_sender->Send(message)) return false;
  output = message->output;
  error = message->error;
  return true;
}

void ProductSender::SendDrifton(const std::string& path, const event_routing::const_data_ptr& input,
                                event_routing::data_ptr& output, event_routing::data_ptr& error,
                                const event_routing::routing_parameters& parameters) {
  // The other product's handlers work on the sender's holders.
  auto message = std::make_shared<MessageData>(MessageData{path, input, parameters, output, error});
  // On a time-out the caller's output and error are not assigned, even if the call ends later.
  if (drifton_sender->Send(message)) {
    output = message->output;
    error = message->error;
  }
}

}  // namespace plx::cross_product::detail
