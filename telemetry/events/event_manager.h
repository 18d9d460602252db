// The event manager's interfaces, as its senders see them: a telemetry event is an exported object handed to
// the manager, which checks the event's interface version and queues it for its preprocessor and every
// consumer. The manager and the events themselves come with the event manager's own subsystem.
//
// Threading: SendEvent and Flush may be called from any thread; it returns once the event is queued.
#pragma once

#include <memory>

#include "framework/mi/interfaces.h"

namespace plx::event_manager {

class IEvent : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::IEvent";
  static constexpr unsigned interface_version = 3;
};

class IEventManager : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::IEventManager";
  static constexpr unsigned interface_version = 3;

  virtual void SendEvent(const std::shared_ptr<IEvent>& event) = 0;
  // Hands every queued event to the consumers; a manager without a queue has nothing to do.
  virtual void Flush() {}
};

}  // namespace plx::event_manager
