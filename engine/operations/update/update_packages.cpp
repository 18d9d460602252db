// The updates of packages (MervikProcess::SgwUpdatePackages, slot 12): the package files of installed parts
// brought to the servers' latest versions without a program update, and the install actions of the parts
// whose packages the operation stands for run again. The two setup-package operations answer a definition
// that cannot be evaluated (0xA10C) by extracting the new setup binaries into a folder of their own.
#include <set>
#include <string>

#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr int kUpdateSetupPackages = 16;
constexpr int kUpdatePackages = 17;
constexpr int kUpdateSetupPackagesAndVps = 20;
constexpr std::uint32_t kInvalidProductInfo = 0xA10C;
constexpr std::uint32_t kUnitsPerGroup = 30;
constexpr std::uint32_t kSavingPackageString = 10038;

// What one operation of the table asks of the package engine and of the action step. The definitions part
// is "Vusk2" as the run flow names it: its groups are never evaluated.
struct PackagesPlan {
  const char* line = nullptr;
  PartRequest request;
  // The parts whose actions are collected and run; each is in the force set.
  std::set<std::wstring> acting;
  // The parts the package update marks installed.
  std::set<std::wstring> installed;
  bool setup_fallback = false;
};

PackagesPlan PlanFor(int operation) {
  PackagesPlan plan;
  switch (operation) {
    case kUpdatePackages:
      plan.line = "Update packages has started.";
      plan.request.programProduct = 3;
      plan.request.vpsProduct = 3;
      plan.request.partTypes = {L"setup", L"program", L"vps", kVusk2};
      plan.acting = {L"setup"};
      break;
    case kUpdateSetupPackages:
      plan.line = "Update Setup packages has started.";
      plan.request.programProduct = 3;
      plan.request.partTypes = {L"setup"};
      plan.acting = plan.request.partTypes;
      plan.setup_fallback = true;
      break;
    case kUpdateSetupPackagesAndVps:
      plan.line = "Update Setup packages and Vps has started.";
      plan.request.programProduct = 3;
      plan.request.vpsProduct = 3;
      plan.request.partTypes = {L"setup", L"vps", kVusk2};
      plan.acting = plan.request.partTypes;
      plan.installed = {L"vps", kVusk2};
      plan.setup_fallback = true;
      break;
    default:
      break;
  }
  return plan;
}

}  // namespace

int MervikProcess::SgwUpdatePackages(LocalStorage* storage, GuiWizard*) {
  if (progress_) progress_->EnableCancel(false);
  ProgressCallback* progress = storage ? storage->progress : nullptr;
  if (progress) progress->ClearCancel();
  error_code_ = 0;

  PkgEngine& engine = pkg_engine_ ? *pkg_engine_ : CreatePkgEngine();
  engine.SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, nullptr);
  const PackagesPlan plan = PlanFor(state_.operation);
  if (plan.line) log::Info(kSite, plan.line);

  std::wstring reason;
  error_code_ = engine.LoadLatestProdAndParts(plan.request, true, reason);
  if (error_code_ == 0) {
    ActionCollection uninstall;
    ActionCollection install;
    error_code_ = InitAllGroups(plan.request.partTypes, true);
    if (error_code_ == 0) error_code_ = InitAllActions(plan.acting, plan.acting, uninstall, install, false);
    if (error_code_ == 0) {
      SelectionMap groups;
      BuildPartSelection(plan.request.partTypes, groups);
      const int selected = engine.CountSelectedGroups(&groups, plan.request);
      if (progress) {
        progress->SetRange0(kUnitsPerGroup * static_cast<std::uint32_t>(selected), 0);
        progress->SetPosition0(0, 0);
      }
      error_code_ = engine.UpdateParts(groups, plan.request, plan.installed);
      if (error_code_ == 0) {
        error_code_ = PerformUpdate(plan.acting, uninstall, install);
        // Packages the new versions no longer list go whatever the actions did.
        engine.DeleteObsoleteFiles(plan.request);
      }
    }

    if (plan.setup_fallback) {
      if (error_code_ == kInvalidProductInfo) {
        log::Error(kSite, kInvalidProductInfoFallback);
        SelectionMap groups;
        BuildPartSelection(plan.request.partTypes, groups);
        error_code_ = engine.UpdateParts(groups, plan.request, {});
        if (error_code_ == 0) {
          // Without the whole new setup nothing is committed: the definition stays unevaluated.
          error_code_ = RunNewSetup(install) ? PerformUpdate(plan.request.partTypes, uninstall, install)
                                             : kInvalidProductInfo;
        }
      }
      if (progress) progress->SetDescriptionById(kSavingPackageString);
    }
  }

  if (storage) {
    storage->result_failed = error_code_ != 0;
    storage->result_kind = state_.IsRebootNeeded() ? 3 : 1;
  }
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
