// The asynchronous JSON requests of the event-routing adapter: the caller's side (envelope, reply
// registration, the cancellable 60-second wait) and the handler's side (a thread per request, the reply
// event, the register of running threads).
#include <utility>

#include "base/random/random.h"
#include "platform/windows.h"
#include "remote/kyrn/adapters/event_routing_impl.h"
#include "remote/kyrn/adapters/payloads.h"
#include "remote/kyrn/json_text.h"
#include "routing/client/client.h"
#include "tasks/cancel/cancellation.h"
#include "tasks/cancel/this_task.h"
#include "tasks/threading/durations.h"

namespace plx::adapters {

namespace {

constexpr std::int32_t k_e_fail = static_cast<std::int32_t>(0x80004005);
constexpr std::int64_t k_reply_wait_seconds = 60;

// The reply handed from the bus's handler thread to the waiting caller.
struct ReplySlot {
  std::mutex mutex;
  Json::Value reply;
};

// Closes the event on every way out.
struct EventHandle {
  HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ~EventHandle() {
    if (handle) CloseHandle(handle);
  }
};

std::string NewGuidText() {
  GUID guid{};
  return crypto::FormatGuid(crypto::create_guid(guid));
}

}  // namespace

Json::Value EventRoutingImpl::SendAsyncJsonRequest(const std::string& path, const Json::Value& request,
                                                   const RoutingParameters& parameters) {
  Json::Value envelope(Json::objectValue);
  envelope["par"] = request;
  envelope["guid"] = NewGuidText();
  const EventHandle event;
  if (!event.handle) throw plx::exceptions::error(static_cast<int>(GetLastError()), "CreateEvent failed");
  const auto slot = std::make_shared<ReplySlot>();
  const HANDLE signal = event.handle;
  Cookie registration = AddJsonEventHandler(path + envelope["guid"].asString(),
                                            [slot, signal](const Json::Value& reply, const RoutingParameters&) {
                                              {
                                                const std::lock_guard<std::mutex> guard(slot->mutex);
                                                slot->reply = reply;
                                              }
                                              SetEvent(signal);
                                            });
  // The registration goes before the event handle does, so that no late reply signals a closed handle.
  struct release_first {
    Cookie& cookie;
    ~release_first() { cookie.reset(); }
  } release{registration};

  SendJsonRequest(path, envelope, parameters);
  const DWORD waited =
      tasklib::this_task::wait_for_object(event.handle, threading::timeout_from_seconds(k_reply_wait_seconds));
  if (waited != WAIT_OBJECT_0) {
    throw plx::exceptions::error(plx::exceptions::error_formatted, 258, "Wait failed {}",
                                 waited == WAIT_TIMEOUT ? -1 : -3);
  }
  const std::lock_guard<std::mutex> guard(slot->mutex);
  const Json::Value& reply = slot->reply;
  if (!reply.isObject()) {
    throw plx::exceptions::error(plx::exceptions::error_formatted, 13, "Unexpected return value {}",
                                 lumic::ToJsonText(reply, false));
  }
  const Json::Value& error = reply["err"];
  if (!error.isNull()) {
    const Json::Value& code = error["code"];
    const Json::Value& description = error["description"];
    throw plx::exceptions::error(code.isIntegral() ? static_cast<int>(code.asInt64()) : k_e_fail,
                                 description.isString() ? description.asCString() : "");
  }
  return reply.isMember("ret") ? reply["ret"] : Json::Value();
}

Cookie EventRoutingImpl::AddAsyncJsonRequestHandler(const std::string& path, JsonHandler handler) {
  const std::shared_ptr<RunningHandlers> running = running_;
  auto shared_handler = std::make_shared<JsonHandler>(std::move(handler));
  return AddJsonRequestHandler(path, [running, shared_handler, path](const Json::Value& request,
                                                                           const RoutingParameters& parameters) {
    auto body = [running, shared_handler, path, request, parameters] {
      // The thread leaves the register of running handlers on every way out.
      struct leave_register {
        RunningHandlers& register_of;
        ~leave_register() {
          const std::lock_guard<std::mutex> guard(register_of.mutex);
          register_of.threads.erase(GetCurrentThreadId());
        }
      } leave{*running};
      Json::Value reply(Json::objectValue);
      if (tasklib::this_task::is_cancelled()) return;
      try {
        reply["ret"] = (*shared_handler)(request["par"], parameters);
      } catch (const plx::exceptions::detail::base& e) {
        reply["err"] = payloads::ErrorObject(e.code(), e.what());
      } catch (const tasklib::canceled_exception&) {
        reply["err"] = payloads::ErrorObject(1223, "canceled");
      } catch (const std::exception& e) {
        reply["err"] = payloads::ErrorObject(k_e_fail, e.what());
      } catch (...) {
        reply["err"] = payloads::ErrorObject(k_e_fail, "Unknown exception");
      }
      try {
        event_routing::Broadcast(path + request["guid"].asString(), payloads::MakeJson(reply), {});
      } catch (const std::exception&) {
        // A reply that cannot be sent leaves the caller to its time-out.
      }
    };
    const std::shared_ptr<tasklib::thread> thread = tasklib::thread::create(path + "_thrd", std::move(body));
    // Started and recorded under the mutex: the body's own removal waits for the record.
    const std::lock_guard<std::mutex> guard(running->mutex);
    thread->start();
    running->threads[thread->thread_id()] = thread;
    return Json::Value();
  });
}

void EventRoutingImpl::StopAsyncRequestHandlers() {
  std::map<DWORD, std::shared_ptr<tasklib::thread>> threads;
  {
    const std::lock_guard<std::mutex> guard(running_->mutex);
    threads.swap(running_->threads);
  }
  for (const auto& [id, thread] : threads) {
    if (!thread->is_ended()) thread->stop(threading::infinite);
  }
}

}  // namespace plx::adapters
