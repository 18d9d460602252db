// The update of an installed product in place (the definitions, the setup, or the program with the
// definitions): which parts to update, the side activities around it (statistics, telemetry, the service
// connector, the remote configuration, the shutdown blocker), then the package engine and the install-script
// steps in a fixed order, the outcome in the process error, the local storage and the statistics.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "engine/operations/process_helpers.h"
#include "engine/operations/update/update_steps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "net/download/dld_wrapper.h"
#include "offers/local_storage.h"
#include "packages/engine/shutdown_blocker.h"
#include "platform/windows.h"
#include "engine/operations/held_connector.h"
#include "services/connector/dorad_connector.h"
#include "services/submission/sample_submission.h"
#include "telemetry/stats/mervik_stats.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kInvalidProductInfo = 0xA10C;
constexpr std::uint32_t kSendingStatistics = 10085;

// The samples the antivirus service spooled, after a definitions update; events go to the run's manager.
void SubmitSpooledSamples(LocalStorage* store) {
  std::shared_ptr<plx::event_manager::IEventManager> manager;
  if (store && store->GetEventManager()) manager = store->GetEventManager()->GetEventManager();
  try {
    plx::services::submission::SubmitSamples(manager);
  } catch (const std::exception& e) {
    // The definitions are in place; the samples wait for the next run.
    log::Error(kSite, e, "Submitting the spooled samples failed");
  }
}

}  // namespace

int MervikProcess::SgwUpdate(LocalStorage* storage, GuiWizard*) {
  LocalStorage& store = *storage;
  const update::Operation& operation = update::OperationOf(state_.operation);
  const bool program_update = operation.code == update::kProgram;
  const bool reports = program_update || operation.code == update::kVps;

  if (statistics_) {
    try {
      CollectStatisticsIdentity();
    } catch (const exceptions::detail::base&) {
      // The identity only decorates the report.
    }
  }
  ProgressCallback* progress = store.progress;
  if (progress) {
    progress->EnableCancel(false);
    progress->ShowProgress(true);
    progress->ClearCancel();
  }
  PartRequest request;
  // Millisecond counts of 64 bits: the update's duration never wraps after 49.7 days.
  if (download_wrapper_) download_wrapper_->statistics.updateStart = GetTickCount64();

  std::unique_ptr<ShutdownBlockReason> block;
  if (operation.code == update::kSetup || operation.code == update::kSetupAndVps) {
    if (store.edition != GetCurrentEdition()) {
      state_.edition = store.edition;
      state_.sub_edition = store.sub_edition;
    }
  } else if (reports) {
    SendUpdateEvent(operation.start_event);
    StartStatisticsEvents("update_progress_start");
    if (program_update) block = PrepareProgramUpdate(store);
  }

  // The task of a session that the product's service started: the connector hears the hub's progress.
  HeldConnector task(state_.GetSessionId() != 0
                         ? services::DoradConnector::Create(state_.mSymbols.ExpandPath(L"%ROPATH%"),
                                                            state_.mSymbols.ExpandPath(L"%RWPATH%"), 2)
                         : nullptr,
                     progress, true);

  if (pkg_engine_) pkg_engine_->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, nullptr);
  log::Info(kSite, "{}", operation.start_line);
  request.programProduct = operation.program_product;
  request.vpsProduct = operation.vps_product;
  request.partTypes.insert(operation.parts.begin(), operation.parts.end());
  if (task) {
    const bool vps = operation.code == update::kVps;
    task->SetCurrentTask(state_.GetSessionId(), vps ? 1 : operation.task_first,
                                   vps ? 1 : operation.task_second);
  }

  std::wstring reason;
  error_code_ = pkg_engine_ ? LoadLatestDescriptions(request, true, reason) : kInvalidProductInfo;
  if (error_code_ == 0 && reason == L"NotEnoughDiskSpace" &&
      (operation.code == update::kSetup || operation.code == update::kSetupAndVps)) {
    log::Error(kSite, "There is not enough disk space to continue the operation!");
    error_code_ = update::kNotEnoughDiskSpace;
  }

  SelectionMap group_maps;
  if (error_code_ == 0) {
    update::FilterParts(*pkg_engine_, request, update::IsForced(*this, operation.code), few_components_);
    if (operation.code == update::kSetupAndVps && !request.partTypes.count(L"setup")) request.partTypes.clear();
    if (request.partTypes.empty()) {
      log::Notice(kSite, "There is nothing to update.");
      error_code_ = update::kNothingToUpdate;
    } else {
      RunUpdateSteps(request, group_maps, program_update);
      if (program_update && error_code_ == 0) FinishProgramUpdate(store);
      if (error_code_ == 0) pkg_engine_->DeleteObsoleteFiles(request);
      if (error_code_ == kInvalidProductInfo &&
          (operation.code == update::kSetup || operation.code == update::kSetupAndVps)) {
        RunOldSetupFallback(request, group_maps);
      }
    }
  }

  if (operation.code == update::kVps) SubmitSpooledSamples(local_storage_.get());
  if (reports && progress) progress->SetDescriptionById(kSendingStatistics);
  if (download_wrapper_) download_wrapper_->statistics.updateEnd = GetTickCount64();
  if (reports || error_code_ != 0) result_text_ = BuildComponentsTable(static_cast<int>(error_code_));
  task.Drop();
  store.result_failed = error_code_ != 0 && error_code_ != update::kNothingToUpdate;
  store.result_code = error_code_;
  store.result_kind = state_.IsRebootNeeded() ? 3 : 1;
  WriteStatistics();
  if (reports) {
    const Json::Value statistics = ReportSessionStatistics();
    SendUpdateEvent(operation.end_event, &statistics);
  }
  block.reset();
  return WizardOutcome(error_code_);
}

void MervikProcess::RunUpdateSteps(const PartRequest& request, SelectionMap& group_maps, bool program_update) {
  const std::set<std::wstring>& parts = request.partTypes;
  error_code_ = InitAllGroups(parts, !few_components_);
  ActionCollection install;
  ActionCollection uninstall;
  if (error_code_ == 0) error_code_ = InitAllActions(parts, parts, uninstall, install, false);
  if (error_code_ == 0) {
    BuildPartSelection(parts, group_maps);
    const int groups = pkg_engine_->CountSelectedGroups(&group_maps, request);
    const std::uint64_t range = 30ull * static_cast<std::uint64_t>(groups) + install.size() + uninstall.size();
    if (ProgressCallback* progress = local_storage_ ? local_storage_->progress : nullptr) {
      progress->SetRange0(static_cast<std::uint32_t>(range), 0);
      progress->SetPosition0(0, 0);
    }
    error_code_ = pkg_engine_->UpdateParts(group_maps, request, parts);
  }
  if (error_code_ != 0) return;
  error_code_ = PerformUpdate(parts, uninstall, install);
  // Below major 19 the setup binaries follow the update; their result is not the update's.
  if (pkg_engine_->IsProgramMajorBelow19(true)) CopySetupBinaries(PkgEngine::ModeInstalled, true, this);
  if (program_update) DeleteOldTempFiles(error_code_ == 0 && state_.IsRebootNeeded());
}

void MervikProcess::RunOldSetupFallback(const PartRequest& request, SelectionMap& group_maps) {
  log::Error(kSite, kInvalidProductInfoFallback);
  group_maps.clear();
  BuildPartSelection(request.partTypes, group_maps);
  error_code_ = pkg_engine_->UpdateParts(group_maps, request, request.partTypes);
  if (error_code_ != 0) return;
  ActionCollection install;
  ActionCollection uninstall;
  if (!RunNewSetup(install)) {
    error_code_ = kInvalidProductInfo;
    return;
  }
  error_code_ = PerformUpdate(request.partTypes, uninstall, install);
}

}  // namespace plx::mervik
