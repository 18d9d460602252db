#include "packages/setup_state/stats/ini_cache.h"

#include "base/files/paths/path_names.h"
#include "packages/setup_state/state.h"
#include "platform/base/errors.h"

namespace plx::mervik {

namespace {

template <typename Folder>
std::wstring in_state_folder(Folder folder, const wchar_t* name) {
  State state;
  if (!state.Load()) return {};
  return plx::files::combine_path(folder(state), name);
}

}  // namespace

std::shared_ptr<const ini::ini_file> IniCache::GetIniFile() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (path_.empty()) path_ = ComputePath();
  // The write time is taken before the read and kept only with what was read: a write during the read, or a
  // read that failed, is read again next time. A file that cannot be reached now keeps what was cached.
  std::uint64_t time = 0;
  const bool timed = !path_.empty() && detail::LastWriteTime(path_, time);
  const bool reload = !path_.empty() && (!document_ || (timed && time > write_time_));
  if (reload) {
    auto loaded = std::make_shared<ini::ini_file>();
    // A missing file caches an empty document; any other failure keeps what was cached.
    if (loaded->load(path_) || GetLastError() == ERROR_FILE_NOT_FOUND) {
      document_ = std::move(loaded);
      write_time_ = timed ? time : 0;
    }
  }
  return document_ ? document_ : std::make_shared<const ini::ini_file>();
}

std::wstring StatsIniCache::ComputePath() const {
  return in_state_folder([](const State& state) { return state.setup_folder; }, L"Stats.ini");
}

std::wstring ServersDefCache::ComputePath() const {
  return in_state_folder([](const State& state) { return state.setup_folder; }, L"servers.def");
}

std::wstring PlxDefsIniCache::ComputePath() const {
  return in_state_folder([](const State& state) { return state.program_folder; }, L"defs\\plxdefs.ini");
}

}  // namespace plx::mervik

StatsIniCache& StatsIniCache::Instance() {
  static auto* cache = new StatsIniCache;  // outlives the exit actions that may still read it
  return *cache;
}
