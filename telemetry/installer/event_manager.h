// The installer's analytics object of one setup run, so far as the setup data store uses it: it holds the
// run's event manager. (Not plx::event_manager's own manager class: this one belongs to the setup.)
//
// Threading: the reference is set at construction and never changes.
#pragma once

#include <memory>
#include <utility>

#include "telemetry/events/event_manager.h"

class EventManager {
 public:
  explicit EventManager(std::shared_ptr<plx::event_manager::IEventManager> manager) : manager_(std::move(manager)) {}
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // Empty when the run has no event manager.
  const std::shared_ptr<plx::event_manager::IEventManager>& GetEventManager() const { return manager_; }

 private:
  std::shared_ptr<plx::event_manager::IEventManager> manager_;
};
