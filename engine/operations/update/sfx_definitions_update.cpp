// The self-extracting definitions update of the wizard interface: the parts "vps" and "vusk2" from the
// packages a definitions package extracted into its folder, without downloading, when they are newer than the
// installed ones (or always with the option debug), and then the embedded updates that the package may carry,
// handed to the embedded-updates program of the program folder.
#include <set>
#include <string>

#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "script/actions/programs/program_actions.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kNothingToUpdate = 0xA005;
constexpr std::uint8_t kCopyAttempts = 5;
// Every selected group weighs as much as 30 actions.
constexpr std::uint64_t kGroupWeight = 30;
constexpr std::uint32_t kNotInstalled = 0xFFFFFFFF;

// The setup folder's copy into the extraction folder; a failure is only logged.
void CopyIntoFolder(const std::wstring& setup, const std::wstring& folder, const std::wstring& name) {
  const std::wstring source = files::combine_path(setup, name);
  const std::wstring target = files::combine_path(folder, name);
  if (!files::copy_file(source, target, true, kCopyAttempts)) {
    log::Error(kSite, L"SgwUpdateVps: cannot copy '{}' to '{}'. Error code {}.", source, target,
               FormatErrorCode(static_cast<std::int32_t>(GetLastError())));
  }
}

}  // namespace

int MervikProcess::SgwUpdateVps(LocalStorage* storage, GuiWizard*) {
  log::Info(kSite, "Sfx VPS update has started.");
  error_code_ = 0;
  ProgressCallback* progress = storage ? storage->progress : progress_.get();
  if (progress) {
    progress->EnableCancel(false);
    progress->ShowProgress(true);
    SetProgressRange(progress, 1);
    progress->ClearCancel();
  }

  if (!pkg_engine_) CreatePkgEngine();
  PkgEngine& engine = *pkg_engine_;
  const std::wstring& product = setup_state_.setup_ini.product_id;
  engine.SetEngineState(PkgEngine::ModeSfxOnly, PkgEngine::ModeLatest, product.c_str());
  engine.SetSfxDir(state_.container_folder.c_str());

  const std::wstring setup = state_.mSymbols.ExpandPath(L"%SETUPPATH%");
  CopyIntoFolder(setup, state_.container_folder, L"servers.def.vpx");
  CopyIntoFolder(setup, state_.container_folder, L"servers.def");

  PartRequest request;
  request.vpsProduct = 1;
  request.partTypes = {L"vps", kVusk2};
  std::wstring reason;
  error_code_ = engine.LoadLatestProdAndParts(request, true, reason);
  if (error_code_ == 0) {
    std::erase_if(request.partTypes, [&](const std::wstring& name) {
      const PartInfo* part = engine.GetPart(name);
      if (!part) return true;
      const std::uint32_t installed = part->installed.version;
      return !(state_.debug || installed == kNotInstalled || installed < part->latest.version);
    });
    const std::set<std::wstring>& parts = request.partTypes;
    if (parts.empty()) {
      log::Notice(kSite, "There is nothing to update.");
      error_code_ = kNothingToUpdate;
    } else {
      ActionCollection uninstall;
      ActionCollection install;
      SelectionMap maps;
      error_code_ = InitAllGroups(parts, true);
      if (error_code_ == 0) error_code_ = InitAllActions(parts, parts, uninstall, install, false);
      if (error_code_ == 0) {
        BuildPartSelection(parts, maps);
        const int groups = engine.CountSelectedGroups(&maps, request);
        SetProgressRange(progress, kGroupWeight * static_cast<std::uint64_t>(groups));
        error_code_ = engine.SfxCopyDefinitionFiles(request);
      }
      if (error_code_ == 0) error_code_ = engine.UpdateParts(maps, request, parts);
      if (error_code_ == 0) {
        error_code_ = PerformUpdate(parts, uninstall, install);
        engine.SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, product.c_str());
        engine.DeleteObsoleteFiles(request);
        engine.SetEngineState(PkgEngine::ModeSfxOnly, PkgEngine::ModeLatest, product.c_str());
      }
    }

    // The updates come out of the verified package into a folder that only SYSTEM and Administrators can
    // write, and the program reads them from there.
    if (ExtractEmbeddedUpdates() == 0) {
      const auto action = repository::MakeRunProgramAction(
          L"%ROPATH%\\RaRiRoveda.exe", L"/installer /offlinexml \"%EMUPATH%\\uUpdates\\updates.xml\"", {}, L"");
      if (action) {
        const std::wstring description = action->GetDescription(state_);
        if (progress && !description.empty()) progress->SetDescription(description.c_str());
        action->Execute(state_);
      }
    }
  }

  if (storage) {
    storage->result_failed = error_code_ != 0 && error_code_ != kNothingToUpdate;
    storage->result_kind = state_.IsRebootNeeded() ? 3 : 1;
  }
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
