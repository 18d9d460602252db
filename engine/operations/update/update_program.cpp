// The steps of the update that only the program's update takes: the preparation (edition migration, setup
// binaries of a major 19 or later, the remote configuration that the commit applies, the shutdown blocker)
// and the finish (the build change with its language setting and markers, the old browser component), and
// the telemetry events of the definitions and program updates.
#include <exception>
#include <memory>
#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "engine/operations/update/update_steps.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/settings/src/property/settings.h"
#include "net/download/dld_wrapper.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "packages/engine/shutdown_blocker.h"
#include "packages/formats/packed_version.h"
#include "telemetry/stats/mervik_stats.h"
#include "engine/operations/process_helpers.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::int32_t kUpdatingReason = 10108;
constexpr std::uint16_t kEnglishUnitedKingdom = 2057;
constexpr wchar_t kOldBrowserGroup[] = L"qis_cmp_hrbex";

}  // namespace

void MervikProcess::SendUpdateEvent(std::int32_t event, const Json::Value* statistics) {
  if (event == 0) return;
  SendOperationEvent(telemetry_.get(), 70, event, statistics ? *statistics : BuildSessionInfo());
}

std::unique_ptr<ShutdownBlockReason> MervikProcess::PrepareProgramUpdate(LocalStorage& store) {
  const std::int32_t current = GetCurrentEdition();
  const std::int32_t target = GetEffectiveEdition();
  if ((current == 2 || current == 3) && target != 1 && target != 19 && target != 21 && target != 22) {
    state_.edition = 12;
  }
  if (!pkg_engine_->IsProgramMajorBelow19(false)) CopySetupBinaries(PkgEngine::ModeInstalled, true, this);

  try {
    corvil_downloader_ = CorvilDownloader::Create(
        state_, &store, download_wrapper_ ? &download_wrapper_->GetProxySettings() : nullptr);
    corvil_downloader_->Download(false);
  } catch (const exceptions::detail::base& e) {
    // The update goes on with the configuration it has; the commit applies what did arrive.
    log::Error(kSite, "Remote configuration has failed: {}", e.what());
  }

  if (state_.start_mode == 4 || !update::BlockerRunning()) return BlockShutdown(kUpdatingReason, store.language);
  return nullptr;
}

void MervikProcess::FinishProgramUpdate(LocalStorage& store) {
  if (const PartInfo* program = pkg_engine_->GetPart(L"program")) {
    const std::uint32_t before = program->loaded_installed_version;
    const std::uint32_t after = program->installed.version;
    if (before != kUnknownPackedVersion && after != kUnknownPackedVersion && after != before) {
      log::Notice(kSite, "AV build {} was successfully updated to build {}", PackedVersionBuild(before),
                  PackedVersionBuild(after));
      if (state_.GetLanguageId() == kEnglishUnitedKingdom) {
        if (const auto module = AcquireSettingsModuleOrNone()) {
          module->SetPropertyInt32(L"pxcfg://settings/Languages/Engine", kEnglishUnitedKingdom);
        }
      }
      ScheduleObsoleteFilesRemoval();
      WriteRebootMarkers();
    }
  }

  const std::shared_ptr<offering::Product> browser =
      store.offer_manager ? store.offer_manager->GetProduct(offering::Kelvane::kId) : nullptr;
  const bool browser_present = browser && browser->CheckPresence(nullptr);
  if (browser_present && PartMap(state_.selected_groups, L"program").IsSelected(kOldBrowserGroup)) {
    log::Notice(kSite, "Uninstalling harbex browser because kelvane is installed");
    pkg_engine_->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeInstalled, nullptr);
    const std::set<std::wstring> program = {L"program"};
    error_code_ = InitAllGroups(program, true);
    if (error_code_ == 0) {
      // The actions read the local storage's selection: the group's uninstall actions follow its removal.
      PartMap(store.selected_groups, L"program").Deselect(kOldBrowserGroup);
      ActionCollection install;
      ActionCollection uninstall;
      error_code_ = InitAllActions(program, {}, uninstall, install, false);
      if (error_code_ == 0) error_code_ = PerformUpdate(program, uninstall, install);
    }
    pkg_engine_->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, nullptr);
    log::Notice(kSite, "Uninstalling harbex browser has finished");
  }
  if (!browser_present) setup_state_.setup_ini.SetGroupState(L"program", L"qis_cmp_kelvane", 0);
}

}  // namespace plx::mervik
