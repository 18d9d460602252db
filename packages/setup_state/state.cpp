/*
 * Finds the installed product's folders, reads the setup.ini in the setup folder and keeps the
 * result for the whole process. Load holds the cache's lock throughout, compares the file's write
 * time with the cached one and either copies the cached state into the caller's object or reads
 * anew and stores a copy. LoadFromSetupIniOrBackup does that reading without touching the cache
 * and falls back once on the registry copy when the file cannot be read or is incomplete.
 */
#include "packages/setup_state/state.h"

#include <mutex>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_info.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "packages/setup_state/installed_folders.h"
#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "platform/base/errors.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

log::LogSite site(int line) { return log::LogSite("setupini", "5E7A10C5", line); }

struct state_cache {
  std::mutex lock;
  std::uint64_t file_time = 0;  // last-write time of the cached setup.ini, 0 unknown
  std::optional<State> state;
  std::wstring scratch_path;
};

state_cache& cache() {
  static auto* instance = new state_cache;  // outlives every exit action that may still load the state
  return *instance;
}

}  // namespace

bool IsUsableSetupState(const SetupIni& state) {
  // Only -1 falls back on edition: with real_edition 0 and edition 5 the result is 0 and the state
  // is refused.
  const std::int32_t installed_edition = state.real_edition != -1 ? state.real_edition : state.edition;
  if (installed_edition < 1 || state.product_id.empty()) return false;
  const auto program = state.parts.find(L"program");
  if (program == state.parts.end() || program->second.groups.empty()) return false;
  return !program->second.current.name.empty() && program->second.current.version != -1;
}

bool State::Load() {
  state_cache& cached = cache();
  const std::lock_guard<std::mutex> guard(cached.lock);
  bool stale = !cached.state.has_value();
  if (!stale) {
    cached.scratch_path = plx::files::combine_path(cached.state->setup_folder, L"setup.ini");
    std::uint64_t time = 0;
    // A file that cannot be reached now keeps the state read before.
    if (detail::LastWriteTime(cached.scratch_path, time)) {
      // Equal times keep the cached state: with 100 cached, 101 reloads and 100 does not.
      stale = time > cached.file_time;
      cached.file_time = time;
    }
  }
  if (!stale) {
    *this = *cached.state;
    return true;
  }
  if (!LoadFromSetupIniOrBackup()) {
    // Zero makes a reachable write time count as newer, so the next Load tries again even when an
    // older state is still held.
    cached.file_time = 0;
    return false;
  }
  cached.state = *this;
  return true;
}

bool State::LoadFromSetupIniOrBackup() {
  InstalledProductFolders folders;
  if (!FindInstalledProductFolders(folders)) return false;
  program_folder = folders.program_folder;
  data_folder = folders.data_folder;
  setup_folder = folders.setup_folder;
  hxb_program_folder = folders.hxb_program_folder;
  engine_library_path = plx::files::combine_path(setup_folder, L"Mervik.dll");
  engine_program_path = plx::files::combine_path(setup_folder, L"mervik.exe");

  setup_ini.SetSetupFolder(setup_folder, false);
  // Taken after SetSetupFolder, so that putting it back undoes what was read but keeps the folder
  // set.
  const SetupIni before = setup_ini;
  bool loaded = setup_ini.Read();
  if (!loaded || !IsUsableSetupState(setup_ini)) {
    // What the unusable file held must not mix into the restored state.
    setup_ini = before;
    loaded = RestoreSetupIni(setup_ini.ini_path) && setup_ini.Read();
    // The copy is outside input too: a restored file that is no more usable than the first is a failure.
    if (loaded && !IsUsableSetupState(setup_ini)) {
      log::Error(site(110), L"'{}' restored from the registry is unusable", setup_ini.ini_path);
      setup_ini = before;
      loaded = false;
    }
  }
  if (!loaded) return false;
  // Built last because directory and launcher come from the setup_ini that was accepted, be it the
  // file's or the restored one.
  new_installer_path = plx::files::combine_path(
      plx::files::combine_path(setup_folder, setup_ini.new_installer.directory), setup_ini.new_installer.launcher);
  return true;
}

namespace detail {

void ResetStateCache() {
  state_cache& cached = cache();
  const std::lock_guard<std::mutex> guard(cached.lock);
  cached.state.reset();
  cached.file_time = 0;
}

bool LastWriteTime(const std::wstring& path, std::uint64_t& time) {
  // A thrown framework exception leaves time as it was and becomes false.
  try {
    time = plx::files::get_file_write_time(path);
    return true;
  } catch (const plx::exceptions::detail::base&) {
    return false;
  }
}

}  // namespace detail

}  // namespace plx::mervik
