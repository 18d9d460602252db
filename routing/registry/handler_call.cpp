#include "routing/registry/handler_call.h"

#include <algorithm>
#include <vector>

namespace plx::event_routing::impl {

namespace {

std::vector<const handler_lock*>& held_locks() {
  thread_local std::vector<const handler_lock*> held;
  return held;
}

}  // namespace

handler_call::handler_call(const std::shared_ptr<handler_lock>& lock) : lock_(lock.get()) {
  lock_->mutex.lock_shared();
  held_locks().push_back(lock_);
}

handler_call::~handler_call() {
  auto& held = held_locks();
  const auto found = std::find(held.rbegin(), held.rend(), lock_);
  if (found != held.rend()) held.erase(std::next(found).base());
  lock_->mutex.unlock_shared();
}

bool handler_call::inside(const handler_lock* lock) noexcept {
  const auto& held = held_locks();
  return std::find(held.begin(), held.end(), lock) != held.end();
}

}  // namespace plx::event_routing::impl
