#include "framework/settings/src/property/bus/settings_event_handlers.h"

#include <optional>
#include <string>

#include "framework/settings/src/property/bus/event_payloads.h"
#include "framework/settings/src/property/protocol/json_forms.h"
#include "framework/settings/src/property/settings_module.h"
#include "routing/client/client.h"

namespace plx::settings {

namespace {

using event_routing::const_data_ptr;
using event_routing::routing_parameters;

}  // namespace

void BroadcastServerReady() { BroadcastEventPayload<EmptyEventTuple>("app.settings.ServerReady", {}); }

void RegisterClientEventHandlers(SettingsModule& module, tasklib::registrations& set) {
  // Holders of another process's events are made by these registrations.
  EnsureEventPayloadRegistered<ChangeValueTuple>();
  EnsureEventPayloadRegistered<EmptyEventTuple>();
  set.add(event_routing::RegisterEventHandler(
      "app.settings.PropertyChangedValue",
      [&module](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        std::optional<ChangeValueTuple> change = ReadEventPayload<ChangeValueTuple>(data);
        if (!change) change = ReadJsonEventPayload<ChangeValueTuple>(data);
        if (change) module.ReceivedValueChange(std::get<0>(*change), std::get<1>(*change));
      },
      "settings: value changes of the server"));
  set.add(event_routing::RegisterEventHandler(
      "app.settings.PropertyChanged",
      [&module](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        std::wstring buffer;
        if (const std::wstring* text = event_routing::DataToWideString(data, buffer)) module.ReceivedTextChange(*text);
      },
      "settings: changes of the server"));
  set.add(event_routing::RegisterEventHandler(
      "app.settings.ServerReady",
      [&module](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        if (ReadEventPayload<EmptyEventTuple>(data)) module.AnnounceRegisteredNotifications();
      },
      "settings: announce the change notifications to a new server"));
}

void RegisterServerEventHandlers(SettingsModule& module, tasklib::registrations& set) {
  EnsureEventPayloadRegistered<AnnounceTuple>();
  set.add(event_routing::RegisterEventHandler(
      "app.settings.AnnounceRegisteredNotifications",
      [&module](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        if (const auto paths = ReadEventPayload<AnnounceTuple>(data)) {
          for (const std::wstring& text : std::get<0>(*paths)) module.Notification().AddTextPath(PropertyPath(text));
        }
      },
      "settings: announced change notifications"));
  set.add(event_routing::RegisterEventHandler(
      "app.settings.AnnounceRegisteredNotifications2",
      [&module](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        if (const auto paths = ReadEventPayload<AnnounceTuple>(data)) {
          for (const std::wstring& text : std::get<0>(*paths)) module.Notification().AddValuePath(PropertyPath(text));
        }
      },
      "settings: announced value change notifications"));
}

event_routing::cookie_ptr RegisterClientEndpointHandler(SettingsModule& module) {
  return event_routing::RegisterEventHandler(
      "event_routing.rpc.endpoint.initialized",
      [&module](const std::string&, const const_data_ptr&, const routing_parameters&) {
        module.AnnounceRegisteredNotifications();
      },
      "settings: announce the change notifications on a new endpoint");
}

event_routing::cookie_ptr RegisterServerEndpointHandler() {
  return event_routing::RegisterEventHandler(
      "event_routing.rpc.endpoint.initialized",
      [](const std::string&, const const_data_ptr&, const routing_parameters&) { BroadcastServerReady(); },
      "settings: announce the server on a new endpoint");
}

}  // namespace plx::settings
