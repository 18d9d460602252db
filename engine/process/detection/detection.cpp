// Detection of the installed product: its folders, its setup state (restored, guessed and saved as needed)
// and what the rest of the run takes from them (see MervikProcess::DetectInstalledDorad).
#include <exception>
#include <memory>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/log/logger.h"
#include "engine/process/proxy/business_proxy.h"
#include "engine/process/detection/detection_steps.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

log::LogSite site(int line) { return log::LogSite("mervik", "8B52C0A4", line); }

// "LumicEnabled" under the product's persistent-storage key of HKEY_CLASSES_ROOT is exactly 1.
bool IsLumicBuild() {
  DWORD value = 0;
  try {
    return registry::get_dword(HKEY_CLASSES_ROOT, ProductPersistentStorageName().c_str(), L"LumicEnabled", value) &&
           value == 1;
  } catch (const std::exception&) {
    return false;
  }
}

// Start mode 15 stays only for the setup builds that handle it: 1600 to 1699, and later than 2207 in debug.
int CorrectedStartMode(int start_mode, bool debug, std::uint32_t setup_build) {
  if (start_mode != 15) return start_mode;
  if ((debug && setup_build > 2207) || (setup_build >= 1600 && setup_build < 1700)) return 15;
  return 14;
}

}  // namespace

bool MervikProcess::DetectInstalledDorad(bool prepare_engine) {
  SetupIni& ini = setup_state_.setup_ini;
  InstalledProductFolders folders;
  const bool found = FindInstalledProductFolders(folders);
  const std::uint32_t setup_build = static_cast<std::uint32_t>(folders.setup_version);
  bool result = false;
  if (found) {
    state_.lumic_enabled = IsLumicBuild();
    if (state_.lumic_enabled) folders.setup_folder = files::combine_path(folders.program_folder, L"setup");
    state_.InitPathSymbols(folders.program_folder, folders.setup_folder, folders.hxb_program_folder);
    if (state_.lumic_enabled) {
      LoadLumicSetupState(ini, state_, local_storage_.get(), folders.setup_folder);
      result = true;
    } else if (files::directory_exists(folders.program_folder) && files::directory_exists(folders.setup_folder)) {
      ini.SetSetupFolder(folders.setup_folder, setup_build != 0xFFFFFFFF && setup_build <= 1995);
      result = LoadProductState();
      if (prepare_engine) {
        BackupSetupIni();
        if (RestoreSetupIni()) result = LoadProductState();
      }
      const bool changed = GuessMissingSetupState(ini, folders, branding::GetThisBrand());
      if (HasFewComponents(ini)) few_components_ = true;
      if (changed) {
        result = true;
        if (!ini.Save()) log::Error(site(__LINE__), "Error saving product state with error 0x{:08X}!", GetLastError());
      }
    }
  } else {
    folders.setup_folder.clear();
    const std::wstring* guid = state_.GetCommandLine().FindOption(L"guid", 4);
    if (guid && !guid->empty()) {
      ini.guid = *guid;
      ini.guid_created = NowUnixSeconds();
    }
    if (state_.IsOnlineInstaller()) state_.remote_administration = false;
  }

  state_.LoadRebootFlag(folders.setup_folder.c_str());
  if (result) {
    try {
      state_.usn_cache.Load(folders.setup_folder);
    } catch (const exceptions::detail::base&) {
      // The cache only saves work; the run goes on without it.
    }
  }
  if (state_.edition == -1) state_.edition = GetEffectiveEdition();
  if (state_.sub_edition.empty()) state_.sub_edition = ini.sub_edition;
  ApplyBusinessFlags(state_, state_.start_mode, state_.edition);

  RecordDetectedParts(state_, ini);
  if (download_wrapper_) LoadWrapperProxy(*download_wrapper_, folders.program_folder);

  if (pkg_engine_ && prepare_engine && !state_.lumic_enabled) {
    pkg_engine_->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, ini.product_id.c_str());
    pkg_engine_->SetSetupDir(folders.setup_folder.c_str());
    if (!folders.data_folder.empty()) {
      pkg_engine_->dataFolder = folders.data_folder;
      files::create_directories(folders.data_folder);
      log::Info(log::LogSite("engine", "8B52C0A4", __LINE__), L"SetDataDir('{}')", folders.data_folder);
    }
    pkg_engine_->LoadInstalledParts();
  }

  if (state_.mLanguage == 0x0400) {
    state_.mLanguage = static_cast<std::uint16_t>(ReadInt32Setting(L"pxcfg://settings/Languages/Engine").value_or(1033));
  }
  if (state_.version_switch.empty()) {
    if (const auto version_switch = ReadStringSetting(L"pxcfg://settings/Common/VersionSwitch")) {
      state_.version_switch = *version_switch;
    }
  }
  if (!state_.lumic_enabled) {
    state_.debug = ini.debug;
    if (const std::shared_ptr<log::ILogger> logger = log::GetLogModule()) logger->SetDebuggerLevel(state_.debug ? 0 : 2);
  }
  state_.start_mode = CorrectedStartMode(state_.start_mode, state_.debug, setup_build);
  if (download_wrapper_) {
    if (state_.IsSfxStart()) ReadFreshInstallProxy(state_, *download_wrapper_, state_.edition);
    // A port that does not fit the process-wide record is an error of this step that leaves detection.
    InstallGlobalProxy(*download_wrapper_);
  }

  if (const SetupLanguage* language = FindSetupLanguage(state_.mLanguage)) state_.mLanguage = language->language_id;
  return result;
}

}  // namespace plx::mervik
