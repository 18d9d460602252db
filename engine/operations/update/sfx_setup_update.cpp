// The self-extracting setup update of the wizard interface: before anything is installed, the "setup" part
// inside the installer's extraction folder is brought up to the latest version from the update servers, with
// the setup folder's path symbols pointing into that folder meanwhile. A product definition that cannot be
// loaded falls back to extracting the new setup binaries into a folder of their own.
#include <exception>
#include <set>
#include <string>

#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr int kUpdateSetup = 8;
constexpr std::uint32_t kDefinitionsMissing = 0xA10C;
// Every selected group weighs as much as 30 actions.
constexpr std::uint64_t kGroupWeight = 30;
constexpr wchar_t kSetupPart[] = L"setup";

}  // namespace

int MervikProcess::SgwSfxSetupUpdate(LocalStorage* storage, GuiWizard*) {
  log::Info(kSite, "Sfx setup update has started.");
  error_code_ = 0;
  state_.operation = kUpdateSetup;

  // Every symbol derived from the setup folder points into the extraction folder until the scope ends, on
  // every way out (a failure or an exception of the package work included).
  const std::wstring program = state_.mSymbols.ExpandPath(L"%ROPATH%");
  const std::wstring setup = state_.mSymbols.ExpandPath(L"%SETUPPATH%");
  const std::wstring browser = state_.mSymbols.ExpandPath(L"%HXBROPATH%");
  state_.InitPathSymbols(program, state_.container_folder, browser);
  const ScopeEnd restore([&]() noexcept {
    try {
      state_.InitPathSymbols(program, setup, browser);
    } catch (const std::exception& e) {
      log::Error(kSite, e, "SgwSfxSetupUpdate: the path symbols cannot be restored.");
    }
  });

  ProgressCallback* progress = storage ? storage->progress : progress_.get();
  if (progress) {
    progress->EnableCancel(storage && storage->cancelable_install);
    progress->ShowProgress(true);
    SetProgressRange(progress, 1);
    progress->ClearCancel();
  }

  if (!pkg_engine_) CreatePkgEngine();
  PkgEngine& engine = *pkg_engine_;
  engine.SetEngineState(PkgEngine::ModeSfxUpdate, PkgEngine::ModeLatest, nullptr);
  PartRequest request;
  // With the option the installer's own program description is used as it is.
  request.programProduct = state_.command_line.HasOption(L"force_online_installer_version") ? 2 : 1;
  request.vpsProduct = 2;
  request.partTypes = {kSetupPart};
  const std::set<std::wstring>& parts = request.partTypes;
  std::wstring reason;
  error_code_ = engine.LoadLatestProdAndParts(request, true, reason);

  if (error_code_ == 0) {
    ActionCollection uninstall;
    ActionCollection install;
    SelectionMap maps;
    error_code_ = InitAllGroups(parts, false);
    if (error_code_ == 0) error_code_ = InitAllActions(parts, parts, uninstall, install, false);
    if (error_code_ == 0) {
      BuildPartSelection(parts, maps);
      const int groups = engine.CountSelectedGroups(&maps, request);
      SetProgressRange(progress, kGroupWeight * static_cast<std::uint64_t>(groups));
      error_code_ = engine.UpdateParts(maps, request, parts);
      if (error_code_ == 0) {
        error_code_ = PerformUpdate(parts, uninstall, install);
        engine.DeleteObsoleteFiles(request);
      }
    }
    if (error_code_ == kDefinitionsMissing) {
      log::Error(kSite, kInvalidProductInfoFallback);
      BuildPartSelection(parts, maps);
      error_code_ = engine.UpdateParts(maps, request, parts);
      if (error_code_ == 0) {
        // Without every action of the new setup nothing of it is committed: the definition stays unusable.
        error_code_ = RunNewSetup(install) ? PerformUpdate(parts, uninstall, install) : kDefinitionsMissing;
      }
    }
  }

  if (storage) {
    storage->result_failed = error_code_ != 0;
    storage->result_code = error_code_;
    storage->result_kind = state_.IsRebootNeeded() ? 3 : 1;
  }
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
