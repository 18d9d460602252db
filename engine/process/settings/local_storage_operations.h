// Four small operations of a setup run on its local storage: the program-update mode switched to "Auto"
// unless the user chose otherwise, the data folder moved to its standard place, a settings archive of an
// earlier installation imported, and the weekly offers heartbeat.
//
// Threading: the run's main thread; they read and write the product's files, settings and registry.
#pragma once

#include <cstdint>
#include <string>

class LocalStorage;

namespace plx::mervik {

class MervikState;

// "Common"/"ProgramUpdate" of the data folder's settings file becomes "Auto" unless it is "Ask" or "Manual".
// A null storage only logs a warning.
void ChangeProgramUpdateMode(LocalStorage* storage);

// Copies the current data folder to the standard one (a language set only in the current settings file is
// carried over) and records the new folder as "DataFolder" once the copy succeeded.
void MoveDataFolder(LocalStorage& storage);

// Imports the stored settings archive (or the default one) when it exists; a failed import is one warning.
void ApplyStoredSettings(LocalStorage& storage);

// Sends the offers event when the last one is a week old or was never sent, and records `now` (seconds since
// 1970) as its time; the thread's last error is that write's result. Without `now`, the current time.
void SendOffersHeartbeat(LocalStorage& storage, MervikState& state);
void SendOffersHeartbeat(LocalStorage& storage, MervikState& state, std::int64_t now);

namespace detail {
// "<common application data>\<company>\<short product name>"; empty when the folder is unknown or the
// path would be longer than 259 characters.
std::wstring StandardDataFolder();
}  // namespace detail

}  // namespace plx::mervik
