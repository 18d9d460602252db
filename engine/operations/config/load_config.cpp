// The configuration step of the engine's initialisation (MervikProcess::LoadConfig): where config.def and
// config.ini come from in each start mode, the copies the command line names, and the options, language
// and A/B test assignment the setup data store takes from them.
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "net/download/dld_wrapper.h"
#include "offers/local_storage.h"
#include "packages/setup_state/identity/setup_languages.h"
#include "platform/windows.h"
#include "settings/store_paths/store_paths.h"

namespace plx::mervik {

namespace {

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The host chose the settings' definitions folder by its own place: started outside the setup folder, the
// settings' config.def names a file that is not there, while the run takes its options from the setup
// folder's. The settings then read that one too, so that every module reads the run's configuration.
void FollowSetupConfiguration(const std::wstring& config_def) {
  const std::shared_ptr<settings::ISettingsModule> module = AcquireSettingsModuleOrNone();
  if (!module || !IsFile(config_def)) return;
  settings::IStorePaths& paths = module->GetStorePaths();
  if (IsFile(paths.ResolveStorePath(settings::MakePropertyPath(settings::DefinitionStore, L"config", L"", L"")))) return;
  paths.AddStorePath(settings::DefinitionStore, L"config", config_def);
  module->InvalidatePropertyCache();
}

}  // namespace

void MervikProcess::LoadConfig(std::int32_t target_edition) {
  LocalStorage* store = local_storage_.get();
  if (!store) throw exceptions::error("Local storage is not available");
  const std::wstring ini_path = files::combine_path(store->GetSetupFolder(), L"config.ini");
  const CommandLine& command_line = state_.command_line;
  const http::ProxySettings* proxy = download_wrapper_ ? &download_wrapper_->GetProxySettings() : nullptr;

  if (state_.IsSfxStart()) {
    if (command_line.HasOption(L"configdef")) {
      const std::wstring& file = command_line.GetValue(L"configdef");
      store->LoadOptions(file);
      files::copy_file(file, files::combine_path(state_.container_folder, L"config.def"), true, 1);
    } else {
      // The downloader loads the options itself: of what it fetched, else of the folder's config.def.
      const std::shared_ptr<CorvilDownloader> downloader = CorvilDownloader::Create(state_, store, proxy);
      if (downloader->Download(false)) downloader->Apply();
    }
    // After the remote configuration, so that the command line's config.ini wins over a fetched one.
    if (command_line.HasOption(L"configini")) files::copy_file(command_line.GetValue(L"configini"), ini_path, true, 1);
    if (state_.product_installed) store->cancelable_install = false;
  } else {
    FollowSetupConfiguration(state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"config.def"));
    const std::int32_t current_edition = GetInstalledEdition();
    if (target_edition != -1 && current_edition != -1 && target_edition != current_edition) {
      // The new edition's configuration goes into place with the installation's files.
      corvil_downloader_ = CorvilDownloader::Create(state_, store, proxy);
      corvil_downloader_->Download(false);
    } else {
      store->LoadOptions(state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"config.def"));
    }
    store->cancelable_install = false;
  }

  if (const SetupLanguage* language = FindSetupLanguage(state_.mLanguage)) state_.mLanguage = language->language_id;
  store->language = state_.mLanguage;
  store->ab_tests = ini::read_string(ini_path, L"Corvil", L"ABTests", L"");
}

}  // namespace plx::mervik
