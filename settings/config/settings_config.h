// The meeting point of the settings module and the product settings plug-in: the plug-in's load and unload
// functions are registered in the process storage (possibly during static initialisation, before any
// settings module exists) and read back when a module loads the plug-in. Each loaded module keeps its own
// lists, named after the address its code is loaded at, and every module shares one process-wide lock.
//
// Function pointers and the module suffix are written as the lower-case hexadecimal text of all the bytes of
// a pointer in memory order, so a 64-bit address survives the round trip.
//
// Threading: any thread; callers hold `Lock()` around every load or store of the lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/objects/critical_sections.h"
#include "settings/config/product_plugin_record.h"

namespace plx::settings {

class SettingsConfig {
 public:
  using LoadFunction = void (*)(ProductSettingsPluginFactories*);
  using UnloadFunction = void (*)();

  // Makes sure the process-wide lock exists and is known to this module.
  SettingsConfig();

  CRITICAL_SECTION& Lock() const { return *lock_; }

  // Reads this module's two entries; the last element of each list is the function in force (null for an
  // empty or absent list). A piece that is no pointer's text is skipped.
  void LoadProductPluginFunctions();
  // Writes both lists back; an empty list writes a null value.
  void StoreProductPluginFunctions() const;

  LoadFunction load_function = nullptr;
  std::vector<LoadFunction> load_functions;
  UnloadFunction unload_function = nullptr;
  std::vector<UnloadFunction> unload_functions;

  // The names of this module's entries and of the lock.
  static std::string LoadEntryName();
  static std::string UnloadEntryName();
  static constexpr const char* lock_entry_name = "plx::settings::SettingsConfig::Lock";

 private:
  CRITICAL_SECTION* lock_;
};

// Scoped hold of the process-wide lock.
class settings_config_lock {
 public:
  explicit settings_config_lock(const SettingsConfig& config) : lock_(config.Lock()) { EnterCriticalSection(&lock_); }
  ~settings_config_lock() { LeaveCriticalSection(&lock_); }
  settings_config_lock(const settings_config_lock&) = delete;
  settings_config_lock& operator=(const settings_config_lock&) = delete;

 private:
  CRITICAL_SECTION& lock_;
};

// What the plug-in's static initialiser does: under the lock, append `load` and a function that does nothing
// to this module's lists.
void RegisterProductPluginLoadFunction(SettingsConfig::LoadFunction load);
// Its undoing at unload: under the lock, removes the last entry of `load` and the last of the function that
// does nothing; the other entries stay.
void UnregisterProductPluginLoadFunction(SettingsConfig::LoadFunction load);

// The hexadecimal text of a pointer's bytes in memory order and its inverse (nothing for another text).
std::wstring PointerText(const void* pointer);
bool PointerFromText(std::wstring_view text, std::uintptr_t& pointer);

}  // namespace plx::settings
