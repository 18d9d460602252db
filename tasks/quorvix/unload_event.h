// The unload event of a module's object instances: a lifetime singleton whose exit action (the first of the
// process or of the library's unload) calls its listener, which releases the instances before any module
// singleton goes.
//
// Thread safety: any thread; the listener is guarded by a lock and called outside it.
#pragma once

#include <functional>
#include <mutex>

#include "base/lifetime/singleton.h"

namespace plx::quorvix::detail {

class UnloadEvent {
 public:
  static constexpr unsigned longevity = 301001;

  ~UnloadEvent();
  // False when a listener is already set.
  bool SetListener(std::function<void()> listener);
  void ClearListener();

 private:
  std::mutex lock_;
  std::function<void()> listener_;
};

using unload_event_singleton = lifetime::basic_singleton<UnloadEvent, lifetime::const_longevity_traits<UnloadEvent::longevity>>;

}  // namespace plx::quorvix::detail
