// A list of monitors of one routing. Registering returns a cookie whose destruction removes the monitor; a
// dispatch takes a snapshot (weak references) at its start, so monitors registered later do not see it, and
// calls each monitor still alive under that monitor's own lock held shared, in registration order, so that
// removing a monitor waits for its running call (except from inside it).
//
// Threading: any thread; the list's mutex is held only to copy or change the list.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/registrations/keep_registered.h"
#include "routing/registry/handler_call.h"
#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::event_routing {

template <class Signature>
class MonitorHandlers;

template <class... Args>
class MonitorHandlers<void(Args...)> : public std::enable_shared_from_this<MonitorHandlers<void(Args...)>> {
 public:
  using function = std::function<void(Args...)>;

  struct entry {
    std::shared_ptr<function> callable;
    std::shared_ptr<impl::handler_lock> lock;
  };
  struct snapshot_entry {
    std::weak_ptr<function> callable;
    std::shared_ptr<impl::handler_lock> lock;
  };
  using snapshot = std::vector<snapshot_entry>;

  std::shared_ptr<tasklib::keep_registered> RegisterMonitorHandler(function monitor) {
    auto added = std::make_shared<entry>(entry{std::make_shared<function>(std::move(monitor)),
                                               std::make_shared<impl::handler_lock>()});
    {
      const std::lock_guard<std::mutex> guard(lock_);
      entries_.push_back(added);
    }
    std::weak_ptr<MonitorHandlers> weak = this->shared_from_this();
    return tasklib::make_reg_cookie([weak, added] {
      if (const auto self = weak.lock()) {
        const std::lock_guard<std::mutex> guard(self->lock_);
        std::erase(self->entries_, added);
      }
      // A monitor removing itself from inside its own call does not wait for that call.
      if (impl::handler_call::inside(added->lock.get())) {
        added->callable.reset();
        return;
      }
      const std::lock_guard<impl::handler_lock> running(*added->lock);
      added->callable.reset();
    });
  }

  snapshot Snapshot() const {
    snapshot taken;
    const std::lock_guard<std::mutex> guard(lock_);
    taken.reserve(entries_.size());
    for (const auto& added : entries_) taken.push_back({added->callable, added->lock});
    return taken;
  }

  bool Empty() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return entries_.empty();
  }

  template <class... CallArgs>
  static void Call(const snapshot& monitors, CallArgs&&... arguments) {
    for (const snapshot_entry& monitor : monitors) {
      const impl::handler_call running(monitor.lock);
      if (const auto callable = monitor.callable.lock()) (*callable)(arguments...);
    }
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<entry>> entries_;
};

}  // namespace plx::event_routing
