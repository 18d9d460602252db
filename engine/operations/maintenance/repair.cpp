// The repair of the wizard interface: the installed groups evaluated again and the install actions of every
// selected group run, also of groups already installed, after the packages of the repaired parts were
// refreshed. `repair_setup` repairs the setup part alone and, when its definition is not loaded, takes the
// packages and extracts the new setup binaries into a folder of their own; `repair` repairs the program,
// the definitions and the "Vusk2" part.
#include <json/json.h>

#include <cstdint>
#include <set>
#include <string>

#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "script/actions/action.h"
#include "telemetry/stats/mervik_stats.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr int kRepairSetup = 4;
constexpr int kRepair = 5;
constexpr std::uint32_t kDefinitionMissing = 0xA10C;
// Every selected group weighs as much as 30 actions.
constexpr std::uint64_t kGroupWeight = 30;

}  // namespace

int MervikProcess::SgwRepair(LocalStorage* storage, GuiWizard*) {
  const int operation = state_.operation;
  const bool setup_repair = operation == kRepairSetup;
  const std::int32_t end_subtype = setup_repair ? 11 : 21;
  StartStatisticsEvents("repair_progress_start");
  SendOperationEvent(telemetry_.get(), 70, setup_repair ? 10 : 20, BuildSessionInfo());

  ProgressCallback* progress = storage ? storage->progress : progress_.get();
  if (progress) {
    progress->EnableCancel(false);
    progress->ShowProgress(true);
    progress->ClearCancel();
  }
  // A requested edition is forgotten: the repair evaluates the current (or installed) edition.
  state_.edition = -1;
  setup_state_.setup_ini.new_edition = -1;
  PkgEngine& engine = pkg_engine_ ? *pkg_engine_ : CreatePkgEngine();
  engine.SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeInstalled, nullptr);

  std::set<std::wstring> parts;
  if (setup_repair) {
    log::Info(kSite, "Setup Repair has started.");
    parts = {L"setup"};
  } else if (operation == kRepair) {
    // Its result does not stop the repair: the program's own files are repaired whatever the copy did.
    if (!engine.IsProgramMajorBelow19(false)) CopySetupBinaries(PkgEngine::ModeInstalled, true, this);
    log::Info(kSite, "Program Repair has started.");
    parts = {L"program", L"vps", kVusk2};
  }
  PartRequest request;
  request.partTypes = parts;
  ActionCollection uninstall;
  ActionCollection install;

  error_code_ = InitAllGroups(parts, !few_components_);
  if (error_code_ == 0) error_code_ = InitAllActions(parts, parts, uninstall, install, false);
  if (error_code_ == 0) {
    SelectionMap maps;
    BuildPartSelection(parts, maps);
    const auto groups = static_cast<std::uint64_t>(engine.CountSelectedGroups(&maps, request));
    SetProgressRange(progress, uninstall.size() + kGroupWeight * groups + install.size());
    error_code_ = engine.UpdateParts(maps, request, {});
    if (error_code_ == 0) {
      error_code_ = PerformUpdate(parts, uninstall, install);
      if (operation == kRepair) {
        // After a repair that left a restart pending, the files of the last week may still be needed by it.
        const bool pending = !state_.transaction_reboot_dismissed && state_.mTransaction.rebootNeeded;
        DeleteOldTempFiles(error_code_ == 0 && pending);
      }
    }
  }
  if (error_code_ == kDefinitionMissing && setup_repair) {
    log::Error(kSite, kInvalidProductInfoFallback);
    SelectionMap maps;
    BuildPartSelection(parts, maps);
    error_code_ = engine.UpdateParts(maps, request, {});
    if (error_code_ == 0) {
      std::set<const repository::IAction*> earlier;
      for (const auto& [order, action] : install) earlier.insert(action.get());
      if (RunNewSetup(install)) {
        // The new setup's binaries are what the fallback is for: one that is not extracted fails it.
        for (const auto& [order, action] : install) {
          auto* generic = dynamic_cast<repository::ActionGeneric*>(action.get());
          if (generic && !earlier.count(action.get())) generic->mImportant = true;
        }
        error_code_ = PerformUpdate(parts, uninstall, install);
      } else {
        // Without the new setup's actions the fallback did not happen: the definition stays missing.
        error_code_ = kDefinitionMissing;
      }
    }
  }

  if (storage) {
    storage->result_failed = error_code_ != 0;
    storage->result_kind = state_.IsRebootNeeded() ? 3 : 1;
  }
  SendOperationEvent(telemetry_.get(), 70, end_subtype, ReportSessionStatistics());
  WriteStatistics();
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
