// The setup data that the engine and the GUI share during one run: the group maps per part that the GUI
// shows and changes, the languages and components the configuration offers, the run's language and
// progress hub, the offer manager and compatibility checker, the restart permission, the update channel,
// the folders and stored-settings path of the run, the installer's analytics object, and the installed
// version code that detection writes.
//
// Threading: set up by the engine's initialisation before the GUI or the operations use it, and then read
// and written by the run's main thread and the GUI thread in turn (the run flow hands over explicitly);
// SendEvent may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "packages/descriptions/object_map.h"
#include "telemetry/events/event_manager.h"
#include "telemetry/installer/event_manager.h"

namespace plx::mervik {
class ProgressCallback;
class PkgProduct;
}  // namespace plx::mervik
namespace plx::offering {
class ProductManager;
}  // namespace plx::offering
class CompCheckerThread;

class LocalStorage {
 public:
  using GroupMaps = std::map<std::wstring, plx::mervik::ObjectMap>;

  // Empty until the offers are loaded.
  const std::shared_ptr<EventManager>& GetEventManager() const { return event_manager_; }
  void SetEventManager(std::shared_ptr<EventManager> manager) { event_manager_ = std::move(manager); }

  // Hands `event` to the run's event manager; does nothing without one or for an empty event. What the
  // manager reports propagates.
  void SendEvent(const std::shared_ptr<plx::event_manager::IEvent>& event) const;

  // The group maps per part name, as the run state keeps them.
  GroupMaps hidden_groups;
  GroupMaps excluded_groups;
  GroupMaps selected_groups;
  GroupMaps initial_selected_groups;
  GroupMaps enabled_groups;
  GroupMaps indented_groups;
  // Empty: every language.
  std::set<std::uint16_t> supported_languages;
  // Section "Components" of config.def: group name to value.
  std::map<std::wstring, std::uint32_t> components;
  std::uint16_t language = 1033;
  // The run's progress hub; not owned.
  plx::mervik::ProgressCallback* progress = nullptr;
  std::shared_ptr<plx::offering::ProductManager> offer_manager;
  std::shared_ptr<CompCheckerThread> compatibility_checker;
  bool restart_allowed = false;
  std::wstring update_channel;
  // The product description the update assistant reads.
  std::shared_ptr<plx::mervik::PkgProduct> update_assistant_product;
  std::wstring data_folder;             // the current data folder
  std::wstring settings_unpack_folder;  // where a settings archive is unpacked
  std::wstring stored_settings;
  // The installed product's version code; all bits set when unknown.
  std::uint32_t installed_version = 0xFFFFFFFF;
  // config.def's "AutoDeploymentTimeDelta": seconds a group stays on the auto-deployment black list.
  std::int64_t auto_deployment_time_delta = 31536000;

 private:
  std::shared_ptr<EventManager> event_manager_;
};
