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
  // Fills the record's three factories and returns it.
  using ProductPluginLoadFn = ProductSettingsPluginFactories* (*)(ProductSettingsPluginFactories*);
  using ProductPluginUnloadFn = void (*)();

  // Makes sure the process-wide lock exists and is known to this module.
  SettingsConfig();

  CRITICAL_SECTION& Lock() const { return *lock_; }

  // Reads this module's two entries; the last element of each list is the function in force (null for an
  // empty or absent list). Empty pieces and repeats of an earlier piece are dropped; a piece that yields
  // fewer bytes than a pointer is skipped; a piece with another character than a hexadecimal digit throws
  // std::invalid_argument "invalid hex_char_value<wchar_t>".
  void LoadProductPluginFunctions();
  // Writes both lists back; an empty list writes a null value.
  void SaveProductPluginFunctions() const;

  ProductPluginLoadFn load_function = nullptr;
  std::vector<ProductPluginLoadFn> load_functions;
  ProductPluginUnloadFn unload_function = nullptr;
  std::vector<ProductPluginUnloadFn> unload_functions;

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

// The start-up action of the module that carries the plug-in: appends `load` to this module's load list and
// `unload` to its unload list (each under the lock), and registers the module's exit action that undoes it
// (UnregisterProductSettingsPlugin).
void RegisterProductSettingsPlugin(SettingsConfig::ProductPluginLoadFn load, SettingsConfig::ProductPluginUnloadFn unload);
// Removes the first occurrence of `load` from the load list and of `unload` from the unload list; the other
// entries stay.
void UnregisterProductSettingsPlugin(SettingsConfig::ProductPluginLoadFn load, SettingsConfig::ProductPluginUnloadFn unload);

// The hexadecimal text of a pointer's bytes in memory order.
std::wstring PointerText(const void* pointer);

}  // namespace plx::settings
