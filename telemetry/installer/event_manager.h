// The installer's analytics object of one setup run (not plx::event_manager's own manager class: this one
// belongs to the setup). It owns a stand-alone telemetry client and an event manager holding the installer's
// product identity, with the telemetry consumer (the installer's translator for first number 1) and the
// web-analytics consumer (the installer's hit translator for (1, 2)) attached. While it lives, the four
// analytics modules log to the persistent data folder's "\Logs\event_manager.log"; its destruction closes
// the consumers and the client, so that the last records go out.
//
// Threading: built and destroyed on the engine's main thread; the two references never change, and the
// manager may be given events from any thread.
#pragma once

#include <memory>
#include <utility>

#include "telemetry/client/module/client/client_interfaces.h"
#include "telemetry/events/event_manager.h"

class LocalStorage;

class EventManager {
 public:
  // Builds everything over `storage`, which must outlive the object; errors (an interface of another version,
  // a module's creation error, a telemetry client error) propagate and nothing built is kept.
  explicit EventManager(const LocalStorage& storage);
  // A holder of a manager the caller made, without a client or log file (the senders' tests).
  explicit EventManager(std::shared_ptr<plx::event_manager::IEventManager> manager) : manager_(std::move(manager)) {}
  // Closes the telemetry client (up to 10 seconds for its tasks, then cancelled and awaited) and detaches the
  // log file; logs and swallows every error.
  ~EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // Empty when the run has no event manager.
  const std::shared_ptr<plx::event_manager::IEventManager>& GetEventManager() const { return manager_; }
  const std::shared_ptr<plx::tolbin_client::ITolbinClient>& GetClient() const { return client_; }

 private:
  std::shared_ptr<plx::tolbin_client::ITolbinClient> client_;
  std::shared_ptr<plx::event_manager::IEventManager> manager_;
  // Told when the manager has closed its consumers.
  std::shared_ptr<plx::event_manager::IEventConsumer> closed_;
  bool owns_log_file_ = false;
};
