#include "routing/registry/handler_call.h"

#include <algorithm>
#include <vector>

#include "platform/windows.h"

namespace plx::event_routing::impl {

namespace {

std::vector<const handler_lock*>& held_locks() {
  thread_local std::vector<const handler_lock*> held;
  return held;
}

}  // namespace

void handler_lock::lock_shared() {
  const DWORD self = GetCurrentThreadId();
  std::unique_lock<std::mutex> guard(mutex_);
  changed_.wait(guard, [&] {
    return !writer_ || std::find(readers_.begin(), readers_.end(), self) != readers_.end();
  });
  readers_.push_back(self);
}

void handler_lock::unlock_shared() {
  const DWORD self = GetCurrentThreadId();
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    const auto found = std::find(readers_.begin(), readers_.end(), self);
    if (found == readers_.end()) return;
    readers_.erase(found);
    if (!readers_.empty()) return;
  }
  changed_.notify_all();
}

void handler_lock::lock() {
  std::unique_lock<std::mutex> guard(mutex_);
  changed_.wait(guard, [&] { return !writer_; });
  writer_ = true;
  changed_.wait(guard, [&] { return readers_.empty(); });
}

void handler_lock::unlock() {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    writer_ = false;
  }
  changed_.notify_all();
}

handler_call::handler_call(const std::shared_ptr<handler_lock>& lock) : lock_(lock.get()) {
  lock_->lock_shared();
  held_locks().push_back(lock_);
}

handler_call::~handler_call() {
  auto& held = held_locks();
  const auto found = std::find(held.rbegin(), held.rend(), lock_);
  if (found != held.rend()) held.erase(std::next(found).base());
  lock_->unlock_shared();
}

bool handler_call::inside(const handler_lock* lock) noexcept {
  const auto& held = held_locks();
  return std::find(held.begin(), held.end(), lock) != held.end();
}

}  // namespace plx::event_routing::impl
