// The state of one engine run: the context of every install script the engine runs (its factories,
// symbols, language and file transaction), the parsed command line and what the package engine reads of it
// (edition, sub-edition, requested product, version switch, no-diffs flag, the container of the calling
// installer stub), the start mode and operation, the reboot flags, the group selections per part and the
// install process's callbacks.
//
// Threading: built and filled on the run's main thread; the script parts are used by that thread only.
// The container reader follows its own contract (packages/sfx_reader.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/state/condition_callbacks.h"
#include "packages/object_map.h"
#include "packages/sfx_reader.h"
#include "script/command_line/command_line.h"
#include "script/context/contexts.h"

namespace plx::mervik {

class MervikState : public repository::ActionContext {
 public:
  // Language 0x0400, the standard symbols and the engine's condition and action factories.
  MervikState();

  // Fills the fields from the whole command line of the process (program path first). Nothing is refused:
  // unknown and malformed values fall back to the defaults, and a stub container that cannot be opened is
  // logged and left out.
  void ParseCommandLine(const std::wstring& text);

  CommandLine& GetCommandLine() { return command_line; }
  const CommandLine& GetCommandLine() const { return command_line; }

  // The engine's reboot flag, or the transaction's while its reboot was not dismissed.
  bool IsRebootNeeded() const;
  // Started by the lite installer stub, or by the installer or clear tool with /online_installer.
  bool IsOnlineInstaller() const;

  CommandLine command_line;
  int start_mode = 1;  // 1 no special start … 16 finishing a delayed installation
  int operation = 1;   // 1 none given, 2 install … 22 is_version_forbidden
  int edition = -1;    // the requested edition: "edition"; 2 and 3 are kept as 12
  bool default_selection = false;
  bool reboot_needed = false;
  bool transaction_reboot_dismissed = false;
  IConditionCallback* condition_callback = nullptr;
  IActionCallback* action_callback = nullptr;
  std::map<std::wstring, ObjectMap> disabled_groups;  // per part name
  std::map<std::wstring, ObjectMap> selected_groups;  // per part name

  std::wstring sub_edition;
  std::wstring product_id;      // "prod" when not empty
  std::wstring version_switch;  // "version_switch" of a self-extracting start
  bool no_diffs = false;
  bool product_installed = false;
  std::shared_ptr<PkgReader::SfxReader> sfx_reader;  // "stub_context"
};

}  // namespace plx::mervik
