// The object that performs one setup run. So far it holds what the install-script symbols read: the run
// state, the installed product's setup state and the package engine; it publishes those symbols
// (ExpandSymbols), answers the run's one edition rule, and loads, saves, logs and backs up the setup state
// (setup.ini in the setup folder, with its registry copy). The run itself, its interfaces and its services
// come with the run flow.
//
// Threading: one thread, the one that runs the setup; no lock of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "engine/state/mervik_state.h"
#include "packages/engine/pkg_engine.h"
#include "packages/setup_state/state.h"

namespace plx::mervik {

class MervikProcess {
 public:
  MervikProcess() = default;
  MervikProcess(const MervikProcess&) = delete;
  MervikProcess& operator=(const MervikProcess&) = delete;

  // Redefines every install-script symbol besides the path symbols in the run state's table: editions,
  // the versions of the requested `parts` the package engine knows, the product's names and keys, the
  // language, the reduced command line "%CMD_PARAMS%" and the data files of the container folder. Throws
  // nothing: what cannot be read is left out (data files are logged).
  void ExpandSymbols(const std::set<std::wstring>& parts);

  // The run state's edition when set, else the setup state's new edition, real edition and edition, the
  // first that is not -1 (the last one in any case).
  std::int32_t GetEffectiveEdition() const;
  // The setup state's real edition, or its edition when that is -1.
  std::int32_t GetInstalledEdition() const;

  // Reads setup.ini of "%SETUPPATH%" into the setup state; its "Debug" flag sends debug lines to the log
  // file before the state is logged. False, logged, when it cannot be read.
  bool LoadProductState();
  // With `persistent_only` the persistent identity alone, else setup.ini followed by its registry copy
  // (also after a failed save). False, logged with the system error, when the save failed.
  bool SaveProductState(bool persistent_only);
  // The registry copy of a complete state's setup.ini; false, silently, for an incomplete state.
  bool BackupSetupIni();
  // setup.ini from the registry copy, for an incomplete state only; false, silently, for a complete one.
  bool RestoreSetupIni();
  // The state at level info (the parts' groups and the texts that identify the download at debug); `brief`
  // stops after the persistent identity.
  void LogProductState(bool brief);

  // The command line, the processor, Windows, the setup's bitness, the memory, every fixed disk and RAM disk
  // and the versions of the running modules, at level info; what cannot be read drops its line.
  void LogSystemInfo(const std::wstring& command_line);
  // The run's log file in the persistent data folder's "Logs" by start mode, recorded as "SetupLog" under the
  // product's key, and the process logger's history, file and flush levels.
  void PrepareLogFiles();
  // Removes the acquired company's antivirus through its own uninstaller and waits for it to go. True when
  // none is installed or it is gone; throws what starting the uninstaller throws.
  bool RemoveKestrinProduct();

  MervikState& state() { return state_; }
  State& setup_state() { return setup_state_; }
  // Null until the package engine is created.
  PkgEngine* pkg_engine() { return pkg_engine_.get(); }
  // The run's package engine over its run state (replacing any earlier one).
  PkgEngine& CreatePkgEngine();

 private:
  // The engine's command line as the scripts see it: the installer stub's in a self-extracting start, the
  // stored one of a delayed installation, without the options that only steer the setup.
  std::wstring ReducedCommandLine() const;
  void ExpandDataFileSymbols();
  std::wstring SetupIniPath();

  std::unique_ptr<PkgEngine> pkg_engine_;
  State setup_state_;
  MervikState state_;
};

}  // namespace plx::mervik
