// Carrying out the decided install groups: the setup state records the selection and the edition, the run
// state gets a fresh file transaction, its symbols and the helper-tool paths, the install actions and then
// the uninstall actions run with progress and cancellation, and the deferred actions are merged into
// "CompleteUpdate.xml" (see MervikProcess::PerformUpdate).
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "engine/definitions/complete_update.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "guard/manual_dump.h"
#include "guard/drivers/self_protection.h"
#include "script/actions/extract_actions.h"
#include "script/actions/programs/program_actions.h"
#include "script/actions/services/driver_actions.h"
#include "script/actions/services/service_actions.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "5B0C7E45", __LINE__);

constexpr std::uint32_t kCancelled = 0xA104;
constexpr std::int32_t kDllInitFailedLogoff = static_cast<std::int32_t>(0xC000026B);
// ERROR_UNHANDLED_EXCEPTION: an action that failed by throwing something other than a framework error.
constexpr std::int32_t kUnhandledException = 574;
constexpr int kChange = 3;
constexpr int kUninstall = 6;

bool IsServiceControl(repository::IAction* action) {
  return dynamic_cast<repository::ActionInstallService*>(action) ||
         dynamic_cast<repository::ActionUninstallService*>(action) ||
         dynamic_cast<repository::ActionUninstallDriver*>(action) ||
         dynamic_cast<repository::ActionStopService*>(action) || dynamic_cast<repository::ActionStopDriver*>(action);
}

// The driver hears the end of a service action however it is left.
class SelfProtectionWindow {
 public:
  explicit SelfProtectionWindow(bool active) : active_(active) {
    if (active_) driver_bridge::SendSelfProtectionIoctl(0);
  }
  ~SelfProtectionWindow() {
    if (active_) driver_bridge::SendSelfProtectionIoctl(1);
  }
  SelfProtectionWindow(const SelfProtectionWindow&) = delete;
  SelfProtectionWindow& operator=(const SelfProtectionWindow&) = delete;

 private:
  bool active_;
};

// The packages this run's extraction checked and held are let go however the run ends: the next run (or
// this process's next operation) may replace or remove them, and checks them again before it reads them.
class HeldPackagesRelease {
 public:
  explicit HeldPackagesRelease(PkgEngine* engine) : engine_(engine) {}
  ~HeldPackagesRelease() {
    if (!engine_) return;
    for (auto& [name, package] : engine_->packages) {
      if (package) package->Release();
    }
  }
  HeldPackagesRelease(const HeldPackagesRelease&) = delete;
  HeldPackagesRelease& operator=(const HeldPackagesRelease&) = delete;

 private:
  PkgEngine* engine_;
};

// The action's failure for an exception it raised: logged, with a dump of the process.
std::int32_t ActionCrashed(const std::string& text, std::int32_t code) {
  log::Error(kSite, L"An action has crashed with an exception '{}' ({})", strings::to_wide_utf8(text), code);
  crashguard::DumpThisProcess();
  return code == 0 ? kUnhandledException : code;
}

}  // namespace

std::uint32_t MervikProcess::PerformUpdate(const std::set<std::wstring>& parts, ActionCollection& uninstall,
                                           ActionCollection& install) {
  const HeldPackagesRelease release(pkg_engine_.get());
  state_.mTransaction = repository::FileTransaction();
  if (state_.product_installed && state_.operation != kUninstall) state_.mTransaction.EnableBootTimeRevert();
  if (parts.count(L"program") && state_.IsRebootNeeded()) state_.mTransaction.rebootNeeded = true;
  state_.mPostUpdateList.clear();

  const PartInfo* program = pkg_engine_ ? pkg_engine_->GetPart(L"program") : nullptr;
  const bool program_replaced = program && program->loaded_installed_version != 0xFFFFFFFF &&
                                program->installed.version != 0xFFFFFFFF &&
                                program->loaded_installed_version != program->installed.version;
  if (program_replaced || (state_.operation == kUninstall && state_.product_installed) || group_reboot_) {
    state_.SetRebootNeeded();
  }

  const bool tracking = state_.IsSfxStart() || state_.start_mode == 5 || state_.operation == kChange;
  SetupIni& ini = setup_state_.setup_ini;
  {
    // The GUI may still change the selection while the operation runs.
    const std::lock_guard guard(selection_lock_);
    for (const std::wstring& part : parts) {
      const std::map<std::wstring, GroupDefinition>* groups = GroupsOfPart(part);
      if (!groups) continue;
      ini.parts[part].groups.clear();
      for (const auto& [name, group] : *groups) {
        const bool selected = GroupFlag(state_.selected_groups, part, name);
        if (tracking && GroupFlag(state_.initial_selected_groups, part, name) != selected) {
          state_.auto_deployment_blacklist_additions.push_back(name);
        }
        ini.SetGroupState(part, name, selected ? 1 : 0);
      }
    }
  }

  if (parts.count(L"program")) {
    const std::int32_t installed = GetInstalledEdition();
    if (installed != -1 && state_.edition != -1 && installed != state_.edition) {
      ini.previous_editions.push_back(installed);
    }
    ini.real_edition = state_.edition;
    ini.new_edition = -1;
    if (!state_.sub_edition.empty()) ini.sub_edition = state_.sub_edition;
    if (!state_.product_id.empty()) ini.product_id = state_.product_id;
    ini.cookie = state_.cookie;
    ini.build_id = state_.build_id;
    ini.psh = state_.psh;
  }

  ExpandSymbols(parts);
  repository::SymHlp& symbols = state_.mSymbols;
  const wchar_t* native = environment::os_version::is_native_arm64() ? L"%ROPATHA64%" : L"%ROPATH64%";
  state_.mRegvoy32Path = symbols.ExpandPath(L"%ROPATH32%", L"Regvoy.exe");
  state_.mRunDll32Path = symbols.ExpandPath(L"%ROPATH32%", L"plxRunDll.exe");
  state_.mInfsetra32Path = symbols.ExpandPath(L"%ROPATH32%", L"Infsetra.exe");
  state_.mRegvoy64Path = symbols.ExpandPath(native, L"Regvoy.exe");
  state_.mRunDll64Path = symbols.ExpandPath(native, L"plxRunDll.exe");
  state_.mInfsetra64Path = symbols.ExpandPath(native, L"Infsetra.exe");

  log::Info(kSite, "PerformUpdate: install actions ({}) are executing.", install.size());
  state_.mCommitted = false;
  std::uint32_t result = RunActionPhase(parts, install, true);
  const bool reboot_before_uninstall = install.empty() || state_.mTransaction.rebootNeeded;
  if (result == 0) {
    log::Info(kSite, "PerformUpdate: uninstall actions ({}) are executing.", uninstall.size());
    state_.mCommitted = false;
    result = RunActionPhase(parts, uninstall, false);
  }
  // A reboot that only the uninstall phase's file operations made pending does not count.
  if (!reboot_before_uninstall && state_.mTransaction.rebootNeeded) state_.transaction_reboot_dismissed = true;

  if (!state_.mPostUpdateList.empty()) {
    try {
      static const ProductDefinition kNoDefinitions;
      SavePostUpdateList(state_, group_definitions_ ? *group_definitions_ : kNoDefinitions);
    } catch (const exceptions::detail::base&) {
      log::Error(kSite, "Post-update action list save has failed!");
    }
  }
  return result;
}

std::uint32_t MervikProcess::RunActionPhase(const std::set<std::wstring>& parts, ActionCollection& actions,
                                            bool install_phase) {
  for (const auto& [order, action] : actions) {
    if (progress_ && progress_->AddPosition0(1, 0)) return kCancelled;
    std::int32_t result = 0;
    bool important = false;
    try {
      auto* generic = dynamic_cast<repository::ActionGeneric*>(action.get());
      important = generic && generic->mImportant;
      if (generic && generic->mPostCondition && !generic->mPostCondition->Evaluate(state_)) continue;
      const std::wstring description = action->GetDescription(state_);
      if (!description.empty() && progress_) progress_->SetDescription(description.c_str());
      const SelfProtectionWindow window(IsServiceControl(action.get()));
      if (auto* commit = dynamic_cast<repository::ActionCommit*>(action.get())) commit->mParts = parts;
      result = action->Execute(state_);
    } catch (const exceptions::error& e) {
      result = ActionCrashed(e.what(), e.code());
    } catch (const std::exception& e) {
      result = ActionCrashed(e.what(), kUnhandledException);
    }
    if (result != 0 && important) return static_cast<std::uint32_t>(result);
    if (install_phase && result == kDllInitFailedLogoff && dynamic_cast<repository::ActionRunProgram*>(action.get())) {
      state_.logoff_failure = true;
    }
  }
  return 0;
}

}  // namespace plx::mervik
