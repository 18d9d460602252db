#include "tasks/quorvix/unload_event.h"

#include <exception>

namespace plx::quorvix::detail {

UnloadEvent::~UnloadEvent() {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> guard(lock_);
    listener.swap(listener_);
  }
  // An exit action must not throw; a fatal failure of the release raised its report when it was made.
  try {
    if (listener) listener();
  } catch (const std::exception&) {
  }
}

bool UnloadEvent::SetListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> guard(lock_);
  if (listener_) return false;
  listener_ = std::move(listener);
  return true;
}

void UnloadEvent::ClearListener() {
  std::lock_guard<std::mutex> guard(lock_);
  listener_ = nullptr;
}

}  // namespace plx::quorvix::detail
