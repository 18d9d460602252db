#include "tasks/quorvix/notifications.h"

#include <mutex>

namespace plx::quorvix::detail {

std::uint32_t Notifications::Subscribe(std::uint32_t event, std::function<void()> handler) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  handlers& h = events_[event];
  const std::uint32_t id = ++h.last_id;
  h.by_id.emplace(id, std::move(handler));
  return id;
}

void Notifications::Unsubscribe(std::uint32_t event, std::uint32_t handler_id) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  if (auto found = events_.find(event); found != events_.end()) found->second.by_id.erase(handler_id);
}

void Notifications::Notify(std::uint32_t event) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  auto found = events_.find(event);
  if (found == events_.end()) return;
  for (auto& [id, handler] : found->second.by_id) {
    if (handler) handler();
  }
}

}  // namespace plx::quorvix::detail
