// The notifications of a module's object-instance framework: handlers by event number, called in the order of
// their ids. Ids of an event start at 1 and grow with every subscription, so they stay unique among the
// live subscriptions also after unsubscriptions.
//
// Thread safety: any thread. Handlers run under the exclusive lock: they must not subscribe, unsubscribe or
// notify.
#pragma once

#include <map>
#include <shared_mutex>

#include "tasks/quorvix/interfaces.h"

namespace plx::quorvix::detail {

class Notifications final : public INotifications {
 public:
  std::uint32_t Subscribe(std::uint32_t event, std::function<void()> handler) override;
  void Unsubscribe(std::uint32_t event, std::uint32_t handler_id) override;
  void Notify(std::uint32_t event);

 private:
  struct handlers {
    std::uint32_t last_id = 0;
    std::map<std::uint32_t, std::function<void()>> by_id;
  };
  std::shared_mutex lock_;
  std::map<std::uint32_t, handlers> events_;
};

}  // namespace plx::quorvix::detail
