// The product installation of the wizard interface: the package and action steps of the self-extracting
// set between the machine's protection (shutdown block, the repair entry at the next logon) and the
// reports, with the uninstallation of a fresh installation whose actions failed or were cancelled.
#include <exception>
#include <memory>
#include <set>
#include <string>

#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "packages/engine/shutdown_blocker.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "settings/error_texts/error_texts.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kCancelled = 0xA104;
constexpr std::int32_t kInstallingReason = 10107;
constexpr std::uint32_t kFinishingSetup = 10037;
constexpr int kDone = 3, kCancelledOutcome = 2, kFailedOutcome = 4;
constexpr wchar_t kRunOnceKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr wchar_t kRepairValue[] = L"PxRepair";

int Outcome(std::uint32_t code) {
  if (code == 0) return kDone;
  return code == kCancelled ? kCancelledOutcome : kFailedOutcome;
}

// The repair at the next logon stays unless the product's service runs and the session is not ending.
void RemoveRepairEntryWhenServiceRuns(const MervikState& state) {
  try {
    const std::wstring& service = branding::GetThisLegacyVavovoravName();
    if (systools::ServiceExists(service) && systools::IsServiceRunning(service) && !state.logoff_failure) {
      registry::delete_value(HKEY_LOCAL_MACHINE, kRunOnceKey, kRepairValue);
    }
  } catch (const std::exception& e) {
    // Nothing leaves the guard, which also runs while an exception unwinds; the entry stays, a repair at the
    // next logon is the safe side.
    log::Error(kSite, e, "The state of the product's service cannot be read.");
  }
}

}  // namespace

std::unique_ptr<ShutdownBlockReason> MervikProcess::BlockShutdown(std::int32_t reason_id, std::uint16_t language) {
  return std::make_unique<ShutdownBlockReason>(module_, nullptr, reason_id, language);
}

int MervikProcess::SgwInstall(LocalStorage* storage, GuiWizard*) {
  LocalStorage& store = *storage;
  log::Info(kSite, "Product installation has started.");
  const std::unique_ptr<ShutdownBlockReason> block = BlockShutdown(kInstallingReason, store.language);

  const std::wstring repair = L"\"" + state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"mervik.exe") +
                              L"\" /instop:repair /wait";
  registry::set_string(HKEY_LOCAL_MACHINE, kRunOnceKey, kRepairValue, repair.c_str(), REG_SZ);
  bool cancelled_fresh_installation = false;
  const ScopeEnd repair_guard([&] {
    RemoveRepairEntryWhenServiceRuns(state_);
    // The user chose not to have the product (whichever step noticed the cancel): nothing is repaired
    // against that choice at the next logon.
    if (cancelled_fresh_installation) registry::delete_value(HKEY_LOCAL_MACHINE, kRunOnceKey, kRepairValue);
  });

  ReportInstallationStart();
  if (PartMap(state_.selected_groups, L"program").IsSelected(L"qis_gen_passivemode")) LogPassiveModeReason();

  ActionCollection install;
  ActionCollection uninstall;
  SelectionMap group_maps;
  PartRequest request;

  SgnStoreOptions(&store);
  ProgressCallback* progress = store.progress;
  if (progress) {
    progress->ShowProgress(true);
    progress->EnableCancel(store.cancelable_install);
    progress->ClearCancel();
  }

  error_code_ = PrepareInstallFolders();
  if (error_code_ == 0) {
    const std::wstring setup_folder = state_.mSymbols.ExpandPath(L"%SETUPPATH%");
    SetFileCompression(setup_folder);
    pkg_engine_->SetSetupDir(setup_folder.c_str());
    ExportKccConfig();

    const bool delayed = setup_state_.setup_ini.delayed_needed;
    if (delayed) SplitDelayedGroups(store);

    error_code_ = state_.product_installed ? CopySetupBinaries(PkgEngine::ModeLatest, false, this) : 0;
    // "Vusk2" as the run flow names it: its groups are never evaluated.
    const std::set<std::wstring> parts = {L"setup", L"program", L"vps", kVusk2};
    if (error_code_ == 0) error_code_ = InitAllActions(parts, parts, uninstall, install, false);
    if (error_code_ == 0) {
      BuildPartSelection(parts, group_maps);
      // The groups of the parts being installed: a request without part types would count none.
      request.partTypes = parts;
      const int groups = pkg_engine_->CountSelectedGroups(&group_maps, request);
      std::uint64_t range = install.size() + uninstall.size() + 30ull * static_cast<std::uint64_t>(groups + 5);
      // The finishing run continues from the half.
      if (delayed) range *= 2;
      if (progress) {
        progress->SetRange0(static_cast<std::uint32_t>(range), static_cast<std::uint32_t>(range >> 32));
        progress->SetPosition0(0, 0);
      }
      error_code_ = pkg_engine_->SfxCopyVPXs(group_maps);
    }
    if (error_code_ == 0) {
      if (!state_.product_installed) ExtractEmbeddedUpdates();
      error_code_ = PerformUpdate(parts, uninstall, install);
      if (progress) progress->EnableCancel(false);
      if (error_code_ == 0) {
        if (progress) progress->SetDescriptionById(kFinishingSetup);
        ApplyShowOptions();
        QueryAttributionValues();
        SendUserInstallEvent();
        state_.product_installed = true;
        ScheduleObsoleteFilesRemoval();
        WriteRebootMarkers();
        if (delayed) StoreDelayedPhase(1, delayed_phase1_groups_, store);
      } else if (!state_.product_installed) {
        if (error_code_ == kCancelled) {
          log::Warning(kSite, "User has cancelled the installation. Performing uninstall...");
        } else {
          log::Error(kSite, L"The installation failed with error {}. Performing uninstall...",
                     FormatErrorCode(static_cast<std::int32_t>(error_code_)));
        }
        const std::uint32_t installation_error = error_code_;
        UninstallProduct(true);
        error_code_ = installation_error;
      }
    }
    if (error_code_ == 0 && GetSystemMetrics(SM_CLEANBOOT) > 0) state_.SetRebootNeeded();
  }

  cancelled_fresh_installation = error_code_ == kCancelled && !state_.product_installed;
  store.result_failed = error_code_ != 0;
  store.result_code = error_code_;
  store.result_kind = state_.IsRebootNeeded() ? 3 : 1;
  ReportInstallationEnd(error_code_);
  WriteStatistics();
  if (error_code_ == 0) SendAttributionStatistics();
  return Outcome(error_code_);
}

}  // namespace plx::mervik
