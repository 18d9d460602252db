// The record of one engine run, and the context of every install script the engine runs (its factories,
// symbols, language and file transaction): what the command line asked for (start mode, operation,
// edition, options, the container of a self-extracting start), the machine facts the engine needs
// everywhere (native platform, service account), the program, setup and browser folders published as path
// symbols, the user-interface mode, the group maps per part, and the reboot bookkeeping with its marker
// "Reboot.txt" and the volatile value "MervikUpdatePending".
//
// Threading: built and filled on the run's main thread and used by it only; no lock of its own. The
// container reader follows its own contract (packages/sfx/sfx_reader.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/usn/usn_cache.h"
#include "engine/state/condition_callbacks.h"
#include "engine/state/custom_installation_ini.h"
#include "engine/state/secure_mutex.h"
#include "packages/descriptions/object_map.h"
#include "packages/sfx/sfx_reader.h"
#include "script/command_line/command_line.h"
#include "script/context/contexts.h"

namespace plx::mervik {

// What detection found of an installed part; read by the installation statistics.
struct PartTimeRecord {
  std::int64_t time = 0;  // seconds since 1970
  std::uint32_t version = 0;
  std::int32_t edition = -1;  // program and setup only
  // The part's main program: major, minor, build, revision; none when it could not be read.
  std::optional<std::array<std::uint16_t, 4>> file_version;
};

// The editions of business installations: 14, 17, 18 and 20.
bool IsBusinessEdition(int edition);
// The start modes of a self-extracting installer: 2, 3, 8, 9, 10, 11, 14 and 15.
bool IsSfxStartMode(int start_mode);

class MervikState : public repository::ActionContext {
 public:
  // Language 0x0400, the native platform, the standard symbols, the engine's condition and action factories
  // and the default program, setup and browser folders as path symbols.
  MervikState();

  // The program, platform, setup, configuration and browser symbols; an empty setup folder is the program
  // folder's "setup", an empty browser folder "HXBrowser" beside the program folder.
  void InitPathSymbols(const std::wstring& program, const std::wstring& setup, const std::wstring& browser);

  // Fills the record from the whole command line of the process (program path first). Nothing is refused:
  // unknown and malformed values fall back to the defaults, and a stub container that cannot be opened is
  // logged and left out.
  void ParseCommandLine(const std::wstring& text);

  // Sets the reboot flag when a file "Reboot.txt" lies in the persistent data folder or in `folder`.
  void LoadRebootFlag(const wchar_t* folder);
  // When a reboot is needed, writes the marker and the volatile pending-update value; then schedules every
  // existing marker for deletion at the next boot (always before a new marker is written).
  void SaveState(const wchar_t* folder);

  int GetOperation() const { return operation; }
  int GetStartMode() const { return start_mode; }
  std::uint16_t GetLanguageId() const { return mLanguage; }
  int GetSessionId() const { return session_id; }
  CommandLine& GetCommandLine() { return command_line; }
  const CommandLine& GetCommandLine() const { return command_line; }

  bool IsSfxStart() const;
  bool IsSilentSfxStart() const;
  bool HasGui() const;
  // The engine's reboot flag, the flag of an action that scheduled its own move, or the transaction's while
  // its reboot was not suppressed.
  bool IsRebootNeeded() const;
  void SetRebootNeeded() { reboot_needed = true; }
  // Started by the lite installer stub, or by an installer whose parent (or grandparent, behind a stub
  // with an empty "sfx") is a lite or old stub.
  bool IsOnlineInstaller() const;

  int native_platform = 1;  // 1 x86, 2 x64, 3 ia64, 4 arm, 5 arm64
  int start_mode = 1;       // 1 no special start … 16 finishing a delayed installation
  int operation = 1;        // 1 none given, 2 install … 22 is_version_forbidden
  bool default_selection = false;
  bool reboot_needed = false;
  bool service_account = false;
  CommandLine command_line;
  int edition = -1;  // the requested edition: "edition"; 2 and 3 are kept as 12
  std::wstring sub_edition;
  int edition_at_start = 0;
  std::wstring product_id;        // "prod" when not empty
  std::wstring container_folder;  // "sfxstorage" or "vps_upd"
  // The group maps per part name. disabled_groups holds the groups whose condition failed (excluded).
  std::map<std::wstring, ObjectMap> hidden_groups;
  std::map<std::wstring, ObjectMap> disabled_groups;
  std::map<std::wstring, ObjectMap> selected_groups;
  std::map<std::wstring, ObjectMap> initial_selected_groups;
  std::map<std::wstring, ObjectMap> enabled_groups;
  std::map<std::wstring, ObjectMap> indented_groups;
  int session_id = 0;
  std::wstring cookie;
  std::wstring build_id;
  std::wstring psh;
  int wait_time = 0;  // for the single-instance mutex; -1 without limit
  bool product_installed = false;
  bool installed_at_start = false;  // the product flag as the preparation found it
  bool debug = false;
  std::wstring business_config_file;
  std::wstring business_public_key_file;
  std::wstring stored_settings;
  usn::UsnCache usn_cache;
  bool managed = false;
  bool remote_administration = true;
  IConditionCallback* condition_callback = nullptr;
  IActionCallback* action_callback = nullptr;
  bool logoff_failure = false;
  int setup_start_type = 1;  // 1 full wizard, 2 silent, 3 progress only, 4 shell icon only
  int progress_type = 2;     // 1 dialog, 2 toaster, 3 nag
  bool welcome = false;
  bool no_diffs = false;
  std::wstring version_switch;
  // Set once the update's uninstall phase made a reboot pending that the install phase did not need.
  bool transaction_reboot_dismissed = false;
  bool lumic_enabled = false;
  // The program folder cannot be changed in the GUI (the options the GUI stores keep the path symbols).
  bool program_folder_fixed = false;
  std::map<std::wstring, PartTimeRecord> part_records;
  std::shared_ptr<PkgReader::SfxReader> sfx_reader;  // "stub_context"
  std::wstring analytics_client_id;
  CustomInstallationIni custom_settings;
  std::vector<std::wstring> auto_deployment_blacklist_additions;
  // Keeps two engine runs apart: taken before the run changes anything, released at its end.
  SecureMutex secure_mutex{kEngineMutexObjectId};

 private:
  // "%ROPATH%", the folders of the x86, x64 and ARM64 binaries below it and the definitions folder
  // "%VPSPATH%" (its "defs", where the definitions and their support program live).
  void SetProgramSymbols(const std::wstring& program);
};

}  // namespace plx::mervik
