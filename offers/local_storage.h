// The setup data that the engine and the GUI share during one run. So far the installer's analytics object
// and the handing of telemetry events to it.
//
// Threading: set up by the engine's initialisation before the GUI or the operations use it; SendEvent may
// then be called from any thread.
#pragma once

#include <memory>
#include <utility>

#include "telemetry/events/event_manager.h"
#include "telemetry/installer/event_manager.h"

class LocalStorage {
 public:
  // Empty until the offers are loaded.
  const std::shared_ptr<EventManager>& GetEventManager() const { return event_manager_; }
  void SetEventManager(std::shared_ptr<EventManager> manager) { event_manager_ = std::move(manager); }

  // Hands `event` to the run's event manager; does nothing without one or for an empty event. What the
  // manager reports propagates.
  void SendEvent(const std::shared_ptr<plx::event_manager::IEvent>& event) const;

 private:
  std::shared_ptr<EventManager> event_manager_;
};
