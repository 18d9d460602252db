// The remote-configuration downloader's sync and moves (see engine/process/dispatch/corvil_downloader.h).
#include "engine/process/dispatch/corvil_downloader.h"

#include <vector>

#include <fmt/xchar.h>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "base/ini/ini_section.h"
#include "base/log/front_end.h"
#include "base/random/random.h"
#include "base/signing/verified_file.h"
#include "engine/operations/config/corvil_sync_binding.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "settings/store_paths/store_paths.h"
#include "offers/local_storage.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr const wchar_t* kSideFiles[] = {L".gp", L".ep", L".cp", L".resp"};

// "<folder>\plx<16 hex digits>.tmp", a name no file has. The helper reserves the name with an empty file,
// which goes again: the sync module makes the file, and an empty one left here would pass for a fetched
// configuration. A folder that does not exist yet gets a random name all the same.
std::wstring FreshName(const std::wstring& folder) {
  try {
    std::wstring name = files::get_unique_file_name(folder, L"plx", L"tmp");
    files::delete_file(name, 1);
    return name;
  } catch (const exceptions::error&) {
    return files::combine_path(folder, fmt::format(L"plx{:016x}.tmp", crypto::random_uint64()));
  }
}

// The sync module's main syncer reads its host again from the settings' servers store, whose file lies in the
// program folder; a self-extracting start has none yet, and its servers.def is the one in "sfxstorage". While
// a refresh runs, the store is this downloader's servers.def, so that both read one file; then it is put back.
class ServersStoreScope {
 public:
  explicit ServersStoreScope(const std::wstring& servers_path) {
    settings::IStorePaths& paths = settings::AcquireSettingsModule()->GetStorePaths();
    previous_ = paths.ResolveStorePath(Store());
    if (ini::same_name(previous_, servers_path)) return;
    Point(servers_path);
    pointed_ = true;
  }
  ~ServersStoreScope() {
    if (!pointed_) return;
    try {
      Point(previous_);
    } catch (const std::exception& e) {
      log::Warning(kSite, "The servers store could not be put back: {}", e.what());
    }
  }
  ServersStoreScope(const ServersStoreScope&) = delete;
  ServersStoreScope& operator=(const ServersStoreScope&) = delete;

 private:
  static settings::PropertyPath Store() { return settings::MakePropertyPath(settings::DefinitionStore, L"servers", L"", L""); }
  static void Point(const std::wstring& path) {
    const auto module = settings::AcquireSettingsModule();
    module->GetStorePaths().AddStorePath(settings::DefinitionStore, L"servers", path);
    // A value read from the other file must not answer from the cache.
    module->InvalidatePropertyCache();
  }

  std::wstring previous_;
  bool pointed_ = false;
};

}  // namespace

std::shared_ptr<CorvilDownloader> CorvilDownloader::Create(MervikState& state, LocalStorage* store,
                                                           const http::ProxySettings* proxy) {
  return std::shared_ptr<CorvilDownloader>(new CorvilDownloader(state, store, proxy));
}

CorvilDownloader::CorvilDownloader(MervikState& state, LocalStorage* store, const http::ProxySettings* proxy)
    : state_(state), proxy_(proxy), store_(store) {
  std::wstring folder;
  if (state.IsSfxStart()) {
    folder = state.container_folder;
    servers_path_ = files::combine_path(folder, L"servers.def");
    definitions_path_ = files::combine_path(folder, L"config.def");
  } else {
    folder = state.mSymbols.ExpandPath(L"%SETUPPATH%");
    servers_path_ = state.mSymbols.ExpandPath(L"%SETUPPATH%", L"servers.def");
    definitions_path_ = state.mSymbols.ExpandPath(L"%SETUPPATH%", L"config.def");
  }
  temporary_ = FreshName(folder);
  // Only the extension changes: a ".tmp" inside a folder name stays, so both files share the folder.
  local_temporary_ = temporary_.substr(0, temporary_.size() - 4) + L".ini";
  local_path_ = files::combine_path(folder, L"config.ini");
}

CorvilDownloader::~CorvilDownloader() {
  if (!temporary_.empty()) files::delete_file(temporary_, 1);
  if (!local_temporary_.empty()) files::delete_file(local_temporary_, 1);
}

std::wstring CorvilDownloader::ReadSyncUrl() const {
  // One read: the URL comes from the very bytes whose signature was checked.
  std::vector<std::uint8_t> bytes;
  if (const DWORD code = root::ReadVerifiedFile(servers_path_, nullptr, 2, bytes); code != 0) {
    log::Warning(kSite, L"No verified server definitions in '{}' (code {}): no remote configuration.", servers_path_,
                 code);
    return {};
  }
  ini::ini_file file;
  if (!file.load_from_buffer(bytes)) return {};
  return file.find_section(L"servers").get_string(L"CorvilUrl", L"");
}

void CorvilDownloader::LoadOptionsFrom(const std::wstring& path) {
  if (store_) store_->LoadOptions(path);
}

bool CorvilDownloader::Download(bool service_data) {
  const std::wstring url = ReadSyncUrl();
  bool success = false;
  if (!url.empty() && url != L"none") {
    const std::shared_ptr<corvilsync::ICorvilSyncModule> module = LoadCorvilSyncModule();
    const ServersStoreScope servers(servers_path_);
    if (service_data) {
      module->InitMainSyncer(url, temporary_, nullptr, &ServiceDataCallback, proxy_, this, nullptr, 0);
    } else {
      module->InitMainSyncer(url, temporary_, nullptr, &ClientParametersCallback, proxy_, this, nullptr, 0);
    }
    success = module->UpdateNow(true, false);
  }
  if (success && files::file_exists(temporary_)) {
    LoadOptionsFrom(temporary_);
  } else if (files::file_exists(definitions_path_)) {
    LoadOptionsFrom(definitions_path_);
  }
  if (success) {
    for (const wchar_t* suffix : kSideFiles) files::delete_file(temporary_ + suffix, 1);
  }
  return success;
}

bool CorvilDownloader::RebootRequested() const {
  return state_.mRebootNeeded || (!state_.transaction_reboot_dismissed && state_.mTransaction.rebootNeeded);
}

void CorvilDownloader::Apply() {
  const bool at_boot = RebootRequested();
  const auto move = [at_boot](std::wstring& fresh, const std::wstring& target) {
    if (fresh.empty() || !files::file_exists(fresh)) return;
    if (!at_boot) {
      files::move_file(fresh, target, true, 1);
    } else if (MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
      // The boot moves the file: it must outlive this object.
      fresh.clear();
    }
  };
  move(temporary_, definitions_path_);
  move(local_temporary_, local_path_);
}

std::wstring& CorvilDownloader::GetConfigName(std::wstring& out) {
  const std::shared_ptr<corvilsync::ICorvilSyncModule> module = LoadCorvilSyncModule();
  module->InitMainSyncer(ReadSyncUrl(), temporary_, nullptr, &ClientParametersCallback, proxy_, this, nullptr, 0);
  out = module->GetSettings()->GetString(L"ConfigName", L"");
  return out;
}

}  // namespace plx::mervik
