// The update check of the installed product: the latest program and definitions descriptions of the update
// servers, whose versions and time stamps go to the GUI store, the setup state saved, then the regular actions
// of the installed parts. The per-user settings of one browser add-on are removed from every loaded user hive
// on the way.
#include <set>
#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/settings/local_storage_operations.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kCancelled = 0xA104;
constexpr std::uint32_t kUnknownVersion = 0xFFFFFFFF;
constexpr wchar_t kAddOnSettings[] =
    L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\{0A4E4748-5FEC-4098-88FA-080F11FF7B92}";

// The add-on's key below every subkey of HKEY_USERS (64-bit view); nothing when they cannot be listed.
void RemoveAddOnSettings() {
  std::vector<std::wstring> hives;
  if (!registry::enum_subkeys(HKEY_USERS, L"", hives, KEY_WOW64_64KEY)) return;
  for (const std::wstring& hive : hives) {
    registry::delete_key_tree(HKEY_USERS, (hive + kAddOnSettings).c_str(), KEY_WOW64_64KEY);
  }
}

}  // namespace

int MervikProcess::CheckForUpdates() {
  log::Info(kSite, "Checking for updates has started.");
  PartNameSet parts;
  ProgressCallback* progress = local_storage_ ? local_storage_->progress : progress_.get();
  if (progress) {
    progress->EnableCancel(false);
    progress->ClearCancel();
  }
  if (local_storage_) SendOffersHeartbeat(*local_storage_, state_);
  RemoveAddOnSettings();

  if (!pkg_engine_) CreatePkgEngine();
  PkgEngine& engine = *pkg_engine_;
  engine.SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, nullptr);
  parts.programProduct = 1;
  parts.vpsProduct = 1;
  std::wstring reason;
  error_code_ = engine.LoadLatestProdAndParts(parts, true, reason);

  if (local_storage_) {
    const auto latest = [&](const wchar_t* type) -> const PartRecord* {
      const PartInfo* part = error_code_ == 0 ? engine.GetPart(type) : nullptr;
      return part && part->latest.version != kUnknownVersion ? &part->latest : nullptr;
    };
    const PartRecord* program = latest(L"program");
    local_storage_->latest_program_version = program ? program->version : kUnknownVersion;
    local_storage_->latest_program_time = program ? program->time : 0;
    const PartRecord* definitions = latest(L"vps");
    local_storage_->latest_definitions_version = definitions ? definitions->version : kUnknownVersion;
    local_storage_->latest_definitions_time = definitions ? definitions->time : 0;
  }

  // The check's own answer reaches the setup state: the latest program and definitions records it accepted.
  for (const wchar_t* type : {L"program", L"vps"}) {
    const PartInfo* part = error_code_ == 0 ? engine.GetPart(type) : nullptr;
    if (part && !part->refused && part->latest.version != kUnknownVersion) PkgSetLatestPartInfo(part->latest);
  }

  if (!setup_state_.setup_ini.Save()) {
    log::Error(kSite, "Error saving product state with error 0x{:08X}!", GetLastError());
  }

  engine.SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeInstalled, nullptr);
  parts.partTypes = {L"program", L"setup", L"vps", kVusk2};
  ActionCollection uninstall;
  ActionCollection install;
  std::uint32_t result = InitAllGroups(parts.partTypes, true);
  if (result == 0) result = InitAllActions(parts.partTypes, parts.partTypes, uninstall, install, true);
  if (result == 0) result = PerformUpdate(parts.partTypes, uninstall, install);
  if (result == kCancelled) {
    log::Warning(kSite, "CheckForUpdates regular actions - cancelled!");
  } else if (result != 0) {
    log::Error(kSite, "CheckForUpdates regular actions have failed with code 0x{:08X}!", result);
  }
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
