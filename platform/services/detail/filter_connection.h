// The handle object of a client's connection to a minifilter port: its pending FilterGetMessage requests,
// completed when the minifilter sends.
//
// Thread safety: any thread; the connection guards its pending list.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/objects/detail/completion_port.h"
#include "platform/services/devices/filter_manager.h"

namespace plx::platform::detail {

class filter_connection : public object, public completion_target {
 public:
  explicit filter_connection(std::shared_ptr<minifilter_port> p) : port(std::move(p)) {}
  // Closing the connection cancels its pending requests.
  ~filter_connection() override;
  object_kind kind() const override { return object_kind::other; }
  // Hands waiting messages to pending requests.
  void deliver();

  struct get_request {
    PFILTER_MESSAGE_HEADER buffer;
    DWORD size;
    LPOVERLAPPED overlapped;
  };
  std::shared_ptr<minifilter_port> port;
  std::mutex lock;
  std::deque<get_request> pending;
};

}  // namespace plx::platform::detail
