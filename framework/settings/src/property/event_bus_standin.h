// An in-process stand-in of the event bus's interface for the settings module while the bus itself is not
// built: events are broadcast by path to the handlers registered for that path in this process, on the
// broadcasting thread. Payloads travel as std::any (the bus's data holders come with the bus). Replacing it
// changes the namespace and the payload type.
//
// Threading: any thread. Handlers are called outside the registry's lock; a registration ends when its
// cookie is released, and a handler running at that moment finishes first.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "framework/registrations/keep_registered.h"

namespace plx::event_routing::standin {

using EventHandler = std::function<void(const std::any& payload)>;

void Broadcast(const std::string& path, const std::any& payload = {});
std::shared_ptr<tasklib::keep_registered> RegisterEventHandler(const std::string& path, EventHandler handler,
                                                               const std::string& description);

}  // namespace plx::event_routing::standin
