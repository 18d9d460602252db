// The settings module's handlers of the bus events of the settings conversation. A client hears the
// server's change events and its "app.settings.ServerReady", and announces its registered paths again on
// each; a server collects the paths that clients announce and announces itself again whenever an RPC
// endpoint is initialized. Payloads of another type end a handler without action.
//
// Threading: the handlers run on the bus's threads, several at once; they take no lock of their own (the
// module's lists and signals have theirs). Registration is called from SetIntegrationMode only.
#pragma once

#include "framework/registrations/registrations.h"
#include "routing/interfaces.h"

namespace plx::settings {

class SettingsModule;

// "app.settings.PropertyChangedValue", "app.settings.PropertyChanged" and "app.settings.ServerReady", in
// this order, into `set`.
void RegisterClientEventHandlers(SettingsModule& module, tasklib::registrations& set);
// "app.settings.AnnounceRegisteredNotifications" and "app.settings.AnnounceRegisteredNotifications2".
void RegisterServerEventHandlers(SettingsModule& module, tasklib::registrations& set);
// "event_routing.rpc.endpoint.initialized": the client announces its paths again, the server broadcasts
// "app.settings.ServerReady".
event_routing::cookie_ptr RegisterClientEndpointHandler(SettingsModule& module);
event_routing::cookie_ptr RegisterServerEndpointHandler();

// "app.settings.ServerReady" with the empty payload to every handler of the bus.
void BroadcastServerReady();

}  // namespace plx::settings
