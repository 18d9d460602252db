// The setup state of the installed product: its folders as the registry records them, the paths derived from
// them and the SetupIni of its setup folder. Load answers from one process-wide cache that is refreshed when
// setup.ini gets a later write time; an unusable file is restored from the registry copy "SetupIniBackup".
//
// Threading: a State object is not synchronised (each user owns its copy); Load serialises on the cache's
// lock for the whole check, load and copy, so concurrent loads never see a half-filled cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "packages/setup_state/setup_ini/setup_ini.h"
#include "platform/base/types.h"

namespace plx::mervik {

class CommandLine;

class State {
 public:
  State() = default;
  virtual ~State() = default;
  State(const State&) = default;
  State& operator=(const State&) = default;

  bool Load();
  bool LoadFromSetupIniOrBackup();

  // Runs `command_line` with the engine program of the setup folder as its program (none while this state
  // names no engine program) through StartProcessAndWait; the program is changed in the caller's line.
  bool LaunchEngine(CommandLine& command_line, DWORD* exit_code = nullptr) const;

  std::wstring program_folder;
  std::wstring data_folder;
  std::wstring setup_folder;
  std::wstring hxb_program_folder;
  std::wstring engine_library_path;
  std::wstring engine_program_path;
  std::wstring new_installer_path;
  SetupIni setup_ini;
};

// True when the record read from a file can serve as the installed product's state (it is complete): an
// installed edition (RealEdition, else Edition) of at least 1, a product id, groups of the program part and
// a named installed program record with a known version.
bool IsUsableSetupState(const SetupIni& state);

namespace detail {
// Forgets the process-wide cache (tests that change machines within one process).
void ResetStateCache();
// The file's last-write time (a file time); false when its attributes cannot be read.
bool LastWriteTime(const std::wstring& path, std::uint64_t& time);
}  // namespace detail

}  // namespace plx::mervik
