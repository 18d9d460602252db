// The change of installed groups of the wizard interface: slot 1 evaluates the groups (for an edition chosen
// in the GUI, when one was) and takes the group states another program left in "log\InstallGroups.ini" of
// the data folder; slot 2 reports and runs the change (PerformChange, change_perform.cpp).
#include <json/json.h>

#include <cstdint>
#include <set>
#include <string>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "engine/state/custom_installation_ini.h"
#include "offers/local_storage.h"
#include "system/processes/security/file_security.h"
#include "telemetry/stats/mervik_stats.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr unsigned kDeleteAttempts = 3;

}  // namespace

int MervikProcess::SgwPreChange(LocalStorage* storage, GuiWizard*) {
  log::Info(kSite, "Product pre-change has started.");
  if (progress_) progress_->EnableCancel(false);
  if (storage && storage->progress) storage->progress->ClearCancel();
  setup_state_.setup_ini.new_edition = -1;
  const std::int32_t current = current_edition_ != -1 ? current_edition_ : GetInstalledEdition();
  if (storage && storage->edition != current) {
    // The edition chosen in the GUI is the one evaluated; PerformChange then reinstalls every selected group.
    state_.edition = storage->edition;
    state_.sub_edition = storage->sub_edition;
  }
  PkgEngine& engine = pkg_engine_ ? *pkg_engine_ : CreatePkgEngine();
  engine.SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeInstalled, nullptr);

  const std::set<std::wstring> parts = {L"program", L"setup", L"vps", kVusk2};
  error_code_ = InitAllGroups(parts, true);
  if (error_code_ != 0) return WizardOutcome(error_code_);

  const std::wstring file = state_.mSymbols.ExpandPath(L"%RWPATH%", L"log\\InstallGroups.ini");
  if (!files::file_exists(file)) return WizardOutcome(error_code_);
  const std::wstring folder = files::get_parent_directory(file);
  // Another program leaves the file for an engine that runs as an administrator: a folder a standard user
  // can write would let that user choose what gets installed or removed.
  if (!systools::IsWritableOnlyByAdministrators(folder)) {
    log::Warning(kSite, L"The group states in '{}' are ignored: its folder can be written by other users than "
                        L"the administrators.", file);
    return WizardOutcome(error_code_);
  }
  CustomInstallationIni states;
  if (states.Load(file) && storage && group_definitions_) {
    for (const auto& [part, groups] : states.group_selections) {
      const auto known = group_definitions_->partGroups.find(part);
      if (known == group_definitions_->partGroups.end()) continue;
      for (const auto& [group, on] : groups) {
        const auto definition = known->second.find(group);
        if (definition == known->second.end()) continue;
        // The group of the current language stays as it is.
        if (definition->second.language != 0 && definition->second.language == state_.mLanguage) continue;
        PartMap(storage->selected_groups, part).Set(group, on ? 1 : 0);
        log::Info(kSite, L"Change group state: '{}' to {}.", group, on ? 1 : 0);
      }
    }
  }
  files::delete_file(file, kDeleteAttempts);
  return WizardOutcome(error_code_);
}

int MervikProcess::SgwChange(LocalStorage*, GuiWizard*) {
  log::Info(kSite, "Product change has started.");
  StartStatisticsEvents("change_progress_start");
  SendOperationEvent(telemetry_.get(), 70, 30, BuildSessionInfo());
  PerformChange();
  SendOperationEvent(telemetry_.get(), 70, 31, ReportSessionStatistics());
  WriteStatistics();
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
