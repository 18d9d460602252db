// The senders to one other product: events, requests and driftons to that product's public endpoint leave
// through this process's public endpoint on a task processor of the product's own, one message per kind in
// flight, every wait bounded by the send time-out (10 seconds of machine time for the cross-product module).
// A send that overruns its time-out leaves its kind stuck: new messages of that kind fail at once until the
// hung call returns.
//
// Threading: every operation from any thread. A kind's lock guards only its queue and turn, never a send; the
// endpoint call runs on the product's processor. A late send task keeps its sender alive until it ends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "routing/interfaces.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/rpc_module.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/workers/task_processor.h"
#include "tasks/processor/workers/thread_policies.h"
#include "tasks/threading/durations.h"

namespace plx::cross_product::detail {

struct MessageData {
  std::string path;
  event_routing::const_data_ptr input;
  event_routing::routing_parameters parameters;
  event_routing::data_ptr output;
  event_routing::data_ptr error;
};

// The standard-priority policy with 3 workers at most and 3 kept idle, which never time out and never count
// as waiting too long.
class ProcessorThreadPolicy final : public tasklib::detail::basic_thread_policy {
 public:
  const char* ImplementationTypeName() const noexcept override {
    return "plx::cross_product::detail::ProcessorThreadPolicy";
  }
  unsigned max_threads() const override { return 3; }
  unsigned min_idle_threads() const override { return 3; }
  threading::duration idle_timeout() const override { return threading::infinite; }
  int running_priority() const override { return 0; }
  threading::duration max_task_wait() const override { return threading::infinite; }
};

class MessageSender : public std::enable_shared_from_this<MessageSender> {
 public:
  MessageSender(std::shared_ptr<tasklib::task_processor_ifc> processor,
                std::shared_ptr<event_routing::rpc::IRpcEndpoint> endpoint,
                const event_routing::rpc::endpoint_descr& target, std::uint32_t session,
                threading::duration timeout);
  virtual ~MessageSender() = default;
  MessageSender(const MessageSender&) = delete;
  MessageSender& operator=(const MessageSender&) = delete;

  // False when the message got no turn in time, the kind is stuck, or its send overran the time-out; the
  // endpoint's exception when the send ended in time with one.
  bool Send(const std::shared_ptr<MessageData>& message);

 protected:
  virtual bool DoSend(MessageData& message) = 0;
  virtual void OnTimeout(const std::shared_ptr<MessageData>& message) = 0;

  const std::shared_ptr<event_routing::rpc::IRpcEndpoint> endpoint;
  const event_routing::rpc::endpoint_descr target_descr;
  const std::uint32_t session;

 private:
  bool Admit(const std::shared_ptr<MessageData>& message);
  void ReleaseCurrent();
  // Under `lock`: whether the message in flight has been in flight longer than the time-out at `now`.
  bool Overrun(std::int64_t now) const;

  const std::shared_ptr<tasklib::task_processor_ifc> send_processor;
  const threading::duration send_timeout;
  const std::shared_ptr<tasklib::task_container> tasks;
  std::mutex lock;
  std::condition_variable turn_changed;
  std::deque<std::shared_ptr<MessageData>> waiting;
  std::uint64_t in_flight_since = 0;
  std::shared_ptr<MessageData> in_flight;
};

class EventSender final : public MessageSender {
 public:
  using MessageSender::MessageSender;

 private:
  bool DoSend(MessageData& message) override;
  void OnTimeout(const std::shared_ptr<MessageData>&) override {}
};

class RequestSender final : public MessageSender {
 public:
  using MessageSender::MessageSender;

 private:
  bool DoSend(MessageData& message) override;
  void OnTimeout(const std::shared_ptr<MessageData>& message) override;
};

class DriftonSender final : public MessageSender {
 public:
  using MessageSender::MessageSender;

 private:
  bool DoSend(MessageData& message) override;
  void OnTimeout(const std::shared_ptr<MessageData>& message) override;
};

class ProductSender {
 public:
  // Throws what the task library throws when the product's processor cannot be made.
  ProductSender(std::wstring product_id, std::shared_ptr<event_routing::rpc::IRpcEndpoint> endpoint,
                const event_routing::rpc::endpoint_descr& target, std::uint32_t session,
                threading::duration timeout);

  const std::wstring& ProductId() const noexcept { return product_id; }
  const event_routing::rpc::endpoint_descr& TargetDescr() const noexcept { return target_descr; }

  void SendEvent(const std::string& path, const event_routing::const_data_ptr& data,
                 const event_routing::routing_parameters& parameters);
  // False, with the caller's holders untouched, when the product did not handle the request or it could not be
  // sent in time.
  bool SendRequest(const std::string& path, const event_routing::const_data_ptr& input,
                   event_routing::data_ptr& output, event_routing::data_ptr& error,
                   const event_routing::routing_parameters& parameters);
  void SendDrifton(const std::string& path, const event_routing::const_data_ptr& input,
                   event_routing::data_ptr& output, event_routing::data_ptr& error,
                   const event_routing::routing_parameters& parameters);

 private:
  const std::wstring product_id;
  const std::shared_ptr<event_routing::rpc::IRpcEndpoint> endpoint;
  const event_routing::rpc::endpoint_descr target_descr;
  const std::uint32_t session;
  const threading::duration send_timeout;
  std::shared_ptr<tasklib::task_processor_ifc> send_processor;
  std::shared_ptr<EventSender> event_sender;
  std::shared_ptr<RequestSender> request_sender;
  std::shared_ptr<DriftonSender> drifton_sender;
};

}  // namespace plx::cross_product::detail
