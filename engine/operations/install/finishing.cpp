// The finishing run of a delayed installation: slot 9 checks that one is owed and no restart is outstanding,
// slot 10 installs the groups recorded for phase 1 ("phase 1.5") and then, for phase 2, the full
// definitions and the groups recorded for it, reporting to the product's service when a session asked for
// it. The records stay until their phase succeeded, so a failed or cancelled run is repeated later.
#include <json/json.h>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"
#include "engine/operations/held_connector.h"
#include "services/connector/dorad_connector.h"
#include "telemetry/stats/mervik_stats.h"
#include "telemetry/installer/tolbin_json_reporter_ex.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kNothingToUpdate = 0xA005;
constexpr std::uint32_t kCancelled = 0xA104;
// Every selected group weighs as much as 30 actions.
constexpr std::uint64_t kGroupWeight = 30;

}  // namespace

int MervikProcess::SgwPreFinishing(LocalStorage* storage, GuiWizard*) {
  log::Info(kSite, "PreFinishing product installation has started.");
  error_code_ = 0;
  if (!setup_state_.setup_ini.delayed_needed) {
    error_code_ = kCancelled;
    log::Warning(kSite, "PreFinishing operation has been already performed!");
  } else if (state_.IsRebootNeeded()) {
    error_code_ = kCancelled;
    log::Warning(kSite, "PreFinishing operation has been cancelled because reboot is required!");
  }
  if (error_code_ != 0) result_text_ = BuildComponentsTable(static_cast<int>(error_code_));
  SetProgressRange(storage ? storage->progress : progress_.get(), 200, 100);
  return WizardOutcome(error_code_);
}

int MervikProcess::SgwFinishing(LocalStorage* storage, GuiWizard*) {
  log::Info(kSite, "Finishing product installation has started.");
  error_code_ = kNothingToUpdate;
  ProgressCallback* progress = storage ? storage->progress : progress_.get();
  if (progress) {
    progress->EnableCancel(false);
    progress->ShowProgress(true);
    progress->ClearCancel();
  }
  StartStatisticsEvents("finish_install_progress_start");
  SendOperationEvent(telemetry_.get(), 70, 5, BuildSessionInfo());

  const std::wstring program = state_.mSymbols.ExpandPath(L"%ROPATH%");
  const std::wstring data = state_.mSymbols.ExpandPath(L"%RWPATH%");
  // Each folder to the connector's parameter of its kind: the program folder is the read-only one.
  const std::int32_t session = state_.session_id;
  // The connector itself hears the hub while the service task runs.
  HeldConnector connector(services::DoradConnector::Create(program, data, 2), progress, session != 0);
  const auto report_step = [&](std::int32_t step) {
    if (connector && session != 0) connector->SetCurrentTask(session, step, 3);
  };
  State& setup = setup_state_;
  PartRequest request;
  // One install step over the request's parts: group evaluation (the recorded groups selected, those of a
  // later phase `held_back`), actions, packages and the actions run. The bar's range is `range_factor` × the
  // step's weight, its position that weight (`at_half`) or 0.
  const auto install_step = [&](const std::set<std::wstring>* recorded, const std::set<std::wstring>& held_back,
                                const std::set<std::wstring>& forced, std::uint64_t range_factor, bool at_half,
                                bool delete_obsolete) {
    const std::set<std::wstring>& parts = request.partTypes;
    error_code_ = InitAllGroups(parts, true);
    if (error_code_ != 0) return;
    if (recorded) {
      // Selected for the GUI and for the run itself, so that a silent finishing run installs them too.
      for (const std::wstring& group : *recorded) {
        PartMap(state_.selected_groups, L"program").Set(group, 1);
        if (storage) PartMap(storage->selected_groups, L"program").Set(group, 1);
      }
    }
    // Excluded until their own phase: the action collection evaluates the dependencies again and never
    // selects an excluded group, whatever its dependency says.
    for (const std::wstring& group : held_back) PartMap(state_.disabled_groups, L"program").Select(group);
    ActionCollection uninstall;
    ActionCollection install;
    error_code_ = InitAllActions(parts, forced, uninstall, install, false);
    if (error_code_ != 0) return;
    SelectionMap maps;
    BuildPartSelection(parts, maps);
    const std::uint64_t groups = static_cast<std::uint64_t>(pkg_engine_->CountSelectedGroups(&maps, request));
    const std::uint64_t weight = kGroupWeight * groups + install.size() + uninstall.size();
    SetProgressRange(progress, range_factor * weight, at_half ? weight : 0);
    error_code_ = pkg_engine_->UpdateParts(maps, request, {});
    if (error_code_ == 0) error_code_ = PerformUpdate(parts, uninstall, install);
    if (delete_obsolete) pkg_engine_->DeleteObsoleteFiles(request);
  };
  const auto log_failure = [this] {
    if (error_code_ == kCancelled) {
      log::Warning(kSite, "Finishing product installation - cancelled!");
    } else {
      log::Error(kSite, "Finishing product installation has failed with code 0x{:08X}!", error_code_);
    }
  };

  bool failed = false;
  DelayedPhase phase;
  if (pkg_engine_ && setup.setup_ini.GetDelayedPhase(1, phase)) {
    log::Info(kSite, "Finishing product installation (phase 1.5) has started.");
    if (storage) storage->finishing_stage = 2;
    report_step(1);
    pkg_engine_->source = PkgEngine::ModeInstalled;
    request.partTypes = {L"program"};
    DelayedPhase later;  // none recorded: nothing is held back
    setup.setup_ini.GetDelayedPhase(2, later);
    install_step(&phase.components, later.components, {}, 2, true, false);
    if (error_code_ != 0) {
      log_failure();
      failed = true;
    } else {
      setup.setup_ini.RemoveDelayedPhase(1);
      if (!setup.setup_ini.delayed_phases.count(2)) {
        // Nothing is left for a later run: a finishing run is not owed any more.
        setup.setup_ini.SetDelayedInstallation(false);
      }
      setup.setup_ini.Save();
    }
  }
  if (pkg_engine_ && !failed && setup.setup_ini.GetDelayedPhase(2, phase)) {
    log::Info(kSite, "Finishing product installation (phase 2 - update to full VPS) has started.");
    if (storage) storage->finishing_stage = 3;
    report_step(2);
    pkg_engine_->source = PkgEngine::ModeLatest;
    request = PartRequest();
    request.vpsProduct = 1;
    request.partTypes = {L"vps", kVusk2};
    std::wstring reason;
    error_code_ = pkg_engine_->LoadLatestProdAndParts(request, true, reason);
    if (error_code_ == 0) install_step(nullptr, {}, request.partTypes, 1, false, true);
    if (error_code_ == 0) {
      log::Info(kSite, "Finishing product installation (phase 2 - installing Chrome, Toolbar) has started.");
      report_step(3);
      pkg_engine_->source = PkgEngine::ModeInstalled;
      request = PartRequest();
      request.partTypes = {L"program"};
      install_step(&phase.components, {}, {}, 1, false, false);
    }
    if (error_code_ == 0) {
      ApplyShowOptions();
      setup.setup_ini.RemoveDelayedPhase(2);
      // The run flow saves the setup state at the end of a successful run.
      setup.setup_ini.SetDelayedInstallation(false);
    } else {
      log_failure();
    }
  }

  result_text_ = BuildComponentsTable(static_cast<int>(error_code_));
  connector.Drop();
  if (storage) {
    storage->result_failed = error_code_ != 0 && error_code_ != kNothingToUpdate;
    storage->result_kind = state_.IsRebootNeeded() ? 3 : 1;
    storage->result_code = error_code_;
  }
  SendOperationEvent(telemetry_.get(), 70, 6, ReportSessionStatistics());
  WriteStatistics();
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
