// One event on its way to one remote endpoint: the record that moves from the sender's thread to the
// result handler (and to its one retry), and the outcome that the sender may wait for: the call's status,
// or the exception that ended the send. A record that goes without having completed its outcome (its
// handler was cancelled before it ran) completes it with 1223.
//
// Threading: a record is moved, never shared; the outcome is completed once from any thread and waited for
// from any other (waits in machine time).
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "routing/monitor/handling_info.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/rpc_module.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing::rpc::impl {

inline constexpr std::uint32_t k_send_cancelled = 1223;
inline constexpr std::uint32_t k_send_failed_after_retry = 1726;

class SendOutcome {
 public:
  SendOutcome();
  ~SendOutcome();
  SendOutcome(const SendOutcome&) = delete;
  SendOutcome& operator=(const SendOutcome&) = delete;

  // The first completion wins.
  void Complete(std::uint32_t status);
  void Fail(std::exception_ptr failure);
  // Whether the outcome is there within `timeout`.
  bool Wait(threading::duration timeout) const;
  // Waits; the status, or the send's exception rethrown.
  std::uint32_t Get() const;

 private:
  void* done_;  // a manual-reset event
  mutable std::mutex lock_;
  bool completed_ = false;
  std::uint32_t status_ = 0;
  std::exception_ptr failure_;
};

struct QueuedEvent {
  full_endpoint_descr target;
  std::string path;
  const_data data;
  std::vector<std::uint8_t> parameters;  // serialized
  threading::duration timeout = threading::infinite;
  std::shared_ptr<SendOutcome> result = std::make_shared<SendOutcome>();
  // Started when the record was made, for an event the monitors of what this process sends are to be told of.
  std::optional<monitor::stopwatch> monitored;

  QueuedEvent() = default;
  QueuedEvent(QueuedEvent&&) noexcept = default;
  QueuedEvent& operator=(QueuedEvent&&) noexcept = default;
  ~QueuedEvent() {
    if (result) result->Complete(k_send_cancelled);
  }
};

}  // namespace plx::event_routing::rpc::impl
