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
#include "offers/local_storage.h"
#include "packages/engine/pkg_engine.h"
#include "packages/setup_state/setup_languages.h"
#include "packages/setup_state/state.h"

namespace plx::downloader {
class DldWrapper;
}  // namespace plx::downloader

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

  // Finds the installed product, loads or reconstructs its setup state (saving what it had to guess) and
  // prepares the run from it; with `prepare_engine` also refreshes or restores setup.ini's registry copy and
  // readies the package engine. True when a setup state was loaded or reconstructed. Throws nothing for a
  // missing or damaged installation.
  bool DetectInstalledDorad(bool prepare_engine);
  // The setup language for `language_id` among those the local storage allows, else the fallback language;
  // null when the table holds neither.
  const SetupLanguage* FindSetupLanguage(std::uint16_t language_id);

  MervikState& state() { return state_; }
  State& setup_state() { return setup_state_; }
  // Null until the package engine is created.
  PkgEngine* pkg_engine() { return pkg_engine_.get(); }
  // The run's package engine over its run state (replacing any earlier one).
  PkgEngine& CreatePkgEngine();
  // Null until created.
  LocalStorage* local_storage() { return local_storage_.get(); }
  LocalStorage& CreateLocalStorage();
  // The installed product's state has too few components to be merged by a repair or an update.
  bool few_components() const { return few_components_; }

 private:
  // The engine's command line as the scripts see it: the installer stub's in a self-extracting start, the
  // stored one of a delayed installation, without the options that only steer the setup.
  std::wstring ReducedCommandLine() const;
  void ExpandDataFileSymbols();
  std::wstring SetupIniPath();

  std::unique_ptr<PkgEngine> pkg_engine_;
  std::unique_ptr<LocalStorage> local_storage_;
  std::shared_ptr<downloader::DldWrapper> download_wrapper_;
  bool few_components_ = false;
  State setup_state_;
  MervikState state_;
};

}  // namespace plx::mervik
