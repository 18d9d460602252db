// The dispatch of the run to one setup flow by start mode and operation (see MervikProcess::DispatchOperation).
#include <algorithm>
#include <vector>

#include "base/files/operations/file_operations.h"
#include "base/log/front_end.h"
#include "engine/gui/gui_wizard.h"
#include "engine/process/settings/local_storage_operations.h"
#include "engine/process/mervik_process.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "services/compat/comp_checker.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "E41A7C58", __LINE__);

constexpr int kDone = 3;
constexpr int kCancelled = 2;
constexpr std::uint32_t kCancelledResult = 0xA104;
constexpr std::uint32_t kCannotContinue = 0xA003;

// The operations of the run state (the "instop" values).
enum Operation : int {
  kInstall = 2, kChange = 3, kRepairSetup = 4, kRepair = 5, kUninstall = 6, kUpdateVps = 7, kUpdateSetup = 8,
  kUpdateProgram = 10, kCompleteUpdate = 11, kCheckForUpdates = 13, kUpdateSetupPackages = 16, kUpdatePackages = 17,
  kFinishDelayed = 18, kUpdateSetupAndVps = 19, kUpdateSetupPackagesAndVps = 20, kUpdateConfigDef = 21,
  kIsVersionForbidden = 22
};

}  // namespace

std::uint32_t MervikProcess::MapOutcome(int outcome) {
  if (outcome == kDone) {
    error_code_ = 0;
    return 0;
  }
  if (outcome == kCancelled) {
    error_code_ = kCancelledResult;
    return kCancelledResult;
  }
  // A flow that failed without leaving a code of its own must not end the run as a success.
  if (error_code_ == 0) error_code_ = static_cast<std::uint32_t>(outcome);
  return error_code_;
}

std::uint32_t MervikProcess::DispatchOperation() {
  const std::uint32_t result = state_.IsSfxStart() ? DispatchSfxStart() : DispatchOtherStart();
  EndDispatch();
  return result;
}

void MervikProcess::EndDispatch() {
  // Whatever the run did, the copies of a self-extracting start never outlive the next restart.
  if (state_.IsSfxStart()) files::delete_on_reboot(state_.mSymbols.ExpandPath(L"%SETUPPATH%\\Sfx"), true);
  if (gui_) {
    if (gui_started_) gui_->StopGui();
    GuiWizard::Release();
    gui_ = nullptr;
    gui_started_ = false;
  }
}

std::uint32_t MervikProcess::DispatchSfxStart() {
  const int mode = state_.start_mode;
  std::uint32_t result = 0;
  if (mode == 10 || mode == 11 || mode == 8) {
    // The setup update first (mode 8 reaches here only after the user agreed).
    result = MapOutcome(state_.HasGui() ? RunGuiFlow(GuiFlow::sfx_setup_update)
                                        : SgwSfxSetupUpdate(local_storage_.get(), gui_));
    if (result == 0) QueueSfxSetupUpdate();
  } else if (mode == 2) {
    result = MapOutcome(RunGuiFlow(GuiFlow::install));
  } else if (mode == 3) {
    result = SilentInstall();
  } else if (mode == 14) {
    result = MapOutcome(RunGuiFlow(GuiFlow::clear));
  } else if (mode == 15) {
    result = MapOutcome(SgwSfxClear(local_storage_.get(), gui_));
  }
  if (result != 0) return result;

  if (state_.operation == kInstall && local_storage_ && local_storage_->installed_version == 0xFFFFFFFF) {
    ApplyStoredSettings(*local_storage_);
  }
  if (!state_.IsRebootNeeded() && (mode == 2 || mode == 3)) QueueUiProgram();
  return result;
}

std::uint32_t MervikProcess::SilentInstall() {
  const int pre = SgwPreInstall(local_storage_.get(), gui_);
  if (pre != kDone) return MapOutcome(pre);
  if (local_storage_ && local_storage_->offer_manager) {
    const std::wstring* forced = state_.command_line.FindOption(L"forceoffers", 11);
    ApplySilentOffers(forced ? forced->c_str() : nullptr);
  }
  if (HasBlockingIssues()) {
    SgnCollectZ4Stats(local_storage_.get());
    error_code_ = kCancelledResult;
    return kCancelledResult;
  }
  return MapOutcome(SgwInstall(local_storage_.get(), gui_));
}

bool MervikProcess::HasBlockingIssues() {
  CompChecker* checker = local_storage_ ? local_storage_->compatibility_checker.get() : nullptr;
  if (!checker) return false;
  for (const std::int32_t kind : {CompChecker::kPreIntro, CompChecker::kIntro, CompChecker::kInstall}) {
    checker->Start(kind);
    // Nobody runs the checks again here: a run that outlived the GUI's 3 seconds still decides.
    checker->WaitUntilEnded();
    const std::vector<CompIssue> issues = checker->GetIssues();
    const bool blocking = std::any_of(issues.begin(), issues.end(),
                                      [](const CompIssue& issue) { return issue.severity >= CompChecker::kBlocking; });
    if (!blocking) continue;
    log::Notice(kSite, "Some blocking issues were found during the silent installation:");
    for (const CompIssue& issue : issues) log::Error(kSite, L" - issue: {}", issue.title);
    return true;
  }
  return false;
}

std::uint32_t MervikProcess::DispatchOtherStart() {
  LocalStorage* storage = local_storage_.get();
  const int mode = state_.start_mode;
  const int operation = state_.operation;
  auto two_step = [this](int first, auto second) { return MapOutcome(first == kDone ? second() : first); };

  if (mode == 4) {
    switch (operation) {
      case kUpdateProgram:
        return MapOutcome(RunGuiFlow(GuiFlow::update_without_consent));
      case kRepair:
        return MapOutcome(RunGuiFlow(GuiFlow::repair_without_consent));
      case kChange:
        return MapOutcome(RunGuiFlow(GuiFlow::change_interactive));
      case kUpdateSetup:
      case kUpdateSetupAndVps:
      case kRepairSetup: {
        const std::uint32_t result =
            MapOutcome(RunGuiFlow(operation == kRepairSetup ? GuiFlow::repair : GuiFlow::update));
        if (result == 0) QueueControlPanelRestart();
        return result;
      }
      case kUninstall:
        return MapOutcome(RunGuiFlow(GuiFlow::uninstall));
      default: {
        // The action page's update or repair makes the operation the setup part's (the GUI's choice reaches
        // the engine state): as after that operation's own flow, the restarted setup then does the program's.
        const std::uint32_t result = MapOutcome(RunGuiFlow(GuiFlow::maintenance));
        const int chosen = state_.operation;
        if (result == 0 && (chosen == kUpdateSetup || chosen == kUpdateSetupAndVps || chosen == kRepairSetup)) {
          QueueControlPanelRestart();
        }
        return result;
      }
    }
  }
  if (mode == 5) return MapOutcome(RunGuiFlow(GuiFlow::change));
  if (mode == 7) return CopySfx();
  if (mode == 12) return MapOutcome(RunGuiFlow(GuiFlow::definitions_update));
  if (mode == 13) return MapOutcome(SgwUpdateVps(storage, gui_));

  switch (operation) {
    case kCheckForUpdates:
      return MapOutcome(CheckForUpdates());
    case kUpdateConfigDef:
      return RefreshConfiguration();
    case kUpdateSetup:
    case kUpdateSetupAndVps:
    case kUpdateVps:
    case kUpdateProgram:
      return MapOutcome(SgwUpdate(storage, gui_));
    case kCompleteUpdate:
      return PerformCompleteUpdate();
    case kChange:
      return two_step(SgwPreChange(storage, gui_), [&] { return SgwChange(storage, gui_); });
    case kRepairSetup:
    case kRepair:
      return MapOutcome(SgwRepair(storage, gui_));
    case kUninstall:
      return SilentUninstall();
    case kUpdateSetupPackages:
    case kUpdateSetupPackagesAndVps:
    case kUpdatePackages:
      return MapOutcome(SgwUpdatePackages(storage, gui_));
    default:
      break;
  }
  if (mode == 16) return MapOutcome(RunGuiFlow(GuiFlow::finishing));
  if (operation == kFinishDelayed) {
    return two_step(SgwPreFinishing(storage, gui_), [&] { return SgwFinishing(storage, gui_); });
  }
  if (operation == kIsVersionForbidden) return AnswerVersionForbidden();
  return kCannotContinue;
}

std::uint32_t MervikProcess::SilentUninstall() {
  if (!IsSilentUninstallAllowed()) {
    log::Error(kSite, "Silent uninstall has not been enabled!");
    return 5;
  }
  LocalStorage* storage = local_storage_.get();
  const int pre = SgwPreUninstall(storage, gui_);
  return MapOutcome(pre == kDone ? SgwUninstall(storage, gui_) : pre);
}

int MervikProcess::RunGuiFlow(GuiFlow flow) {
  // The preparation never lets a GUI start mode through without its host.
  if (!gui_) return 50;
  switch (flow) {
    case GuiFlow::install: return gui_->RunInstall(this);
    case GuiFlow::clear: return gui_->RunClear(this);
    case GuiFlow::sfx_setup_update: return gui_->RunSfxSetupUpdate(this);
    case GuiFlow::update_without_consent: return gui_->RunUpdateWithoutConsent(this);
    case GuiFlow::repair_without_consent: return gui_->RunRepairWithoutConsent(this);
    case GuiFlow::change_interactive: return gui_->RunChangeInteractive(this);
    case GuiFlow::update: return gui_->RunUpdate(this);
    case GuiFlow::repair: return gui_->RunRepair(this);
    case GuiFlow::uninstall: return gui_->RunUninstall(this);
    case GuiFlow::maintenance: return gui_->RunMaintenance(this);
    case GuiFlow::change: return gui_->RunChange(this);
    case GuiFlow::definitions_update: return gui_->RunDefinitionsUpdate(this);
    case GuiFlow::finishing: return gui_->RunFinishing(this);
  }
  return 50;
}

void MervikProcess::ApplySilentOffers(const wchar_t* forced) {
  if (gui_ && local_storage_) gui_->SendOfferEvent(local_storage_->offer_manager.get(), forced);
}

}  // namespace plx::mervik
