#include "settings/ini_store/file_watching.h"

#include <unordered_map>

#include "framework/settings/property_path.h"
#include "platform/files.h"
#include "tasks/processor/repetitive_task.h"
#include "tasks/processor/scheduling_params.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/threading/durations.h"

namespace plx::files::standin {

namespace {

constexpr threading::duration k_poll_period = 100'000;  // microseconds of machine time

std::uint64_t ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

directory_watcher::directory_watcher(std::wstring directory, DWORD) : directory_(std::move(directory)) {}

directory_watcher::~directory_watcher() {
  // The poll task holds only a weak reference; cancelling ends it at its next round.
  if (poller_) poller_.cancel();
}

directory_watcher::file_state directory_watcher::state_of(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  return {true, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
          ticks(data.ftLastWriteTime)};
}

std::shared_ptr<tasklib::keep_registered> directory_watcher::watch_file(const std::wstring& file_name,
                                                                       watch_callback callback) {
  std::wstring path = directory_;
  if (!path.empty() && path.back() != L'\\') path.push_back(L'\\');
  path += file_name;
  const file_state now = state_of(path);
  std::uint64_t id;
  bool start = false;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    id = next_id_++;
    entries_.push_back({id, std::move(path), std::move(callback), now});
    start = !poller_;
    if (start) {
      const std::weak_ptr<directory_watcher> weak = weak_from_this();
      poller_ = tasklib::schedule_repetitive(
          *tasklib::GetTaskScheduler(), tasklib::GetTaskProcessor(),
          std::make_shared<tasklib::periodic_params>(k_poll_period, k_poll_period),
          "plx::files::standin::directory_watcher::poll", [weak] { return poll(weak); });
    }
  }
  std::shared_ptr<directory_watcher> self = shared_from_this();
  return tasklib::make_reg_cookie([self, id] { self->unregister(id); });
}

void directory_watcher::unregister(std::uint64_t id) {
  const std::lock_guard<std::recursive_mutex> dispatching(dispatch_lock_);
  const std::lock_guard<std::mutex> guard(lock_);
  std::erase_if(entries_, [id](const entry& e) { return e.id == id; });
}

bool directory_watcher::poll(const std::weak_ptr<directory_watcher>& weak) {
  const std::shared_ptr<directory_watcher> self = weak.lock();
  if (!self) return false;
  const std::lock_guard<std::recursive_mutex> dispatching(self->dispatch_lock_);
  std::vector<std::pair<std::uint64_t, WatcherChangeType>> changes;
  std::vector<std::pair<std::uint64_t, std::wstring>> paths;
  {
    const std::lock_guard<std::mutex> guard(self->lock_);
    for (const entry& e : self->entries_) paths.emplace_back(e.id, e.path);
  }
  for (const auto& [id, path] : paths) {
    const file_state now = state_of(path);
    const std::lock_guard<std::mutex> guard(self->lock_);
    for (entry& e : self->entries_) {
      if (e.id != id || e.seen == now) continue;
      changes.emplace_back(id, !now.exists ? WatcherChangeType::removed
                                           : !e.seen.exists ? WatcherChangeType::added : WatcherChangeType::modified);
      e.seen = now;
    }
  }
  for (const auto& [id, type] : changes) {
    watch_callback callback;
    {
      const std::lock_guard<std::mutex> guard(self->lock_);
      for (const entry& e : self->entries_) {
        if (e.id == id) callback = e.callback;
      }
    }
    if (callback) callback(type);
  }
  return true;
}

}  // namespace plx::files::standin

namespace plx::files::file_watching_orchestrator {

std::shared_ptr<tasklib::keep_registered> get_watcher_for_file(const std::wstring& directory,
                                                              const std::wstring& file_name,
                                                              standin::watch_callback callback) {
  static std::mutex lock;
  static std::unordered_map<std::wstring, std::weak_ptr<standin::directory_watcher>, settings::PathTextHash,
                            settings::PathTextEqual>
      watchers;
  std::shared_ptr<standin::directory_watcher> watcher;
  {
    const std::lock_guard<std::mutex> guard(lock);
    watcher = watchers[directory].lock();
    if (!watcher) {
      watcher = std::make_shared<standin::directory_watcher>(directory, 0x11);
      watchers[directory] = watcher;
    }
    std::erase_if(watchers, [](const auto& item) { return item.second.expired(); });
  }
  return watcher->watch_file(file_name, std::move(callback));
}

}  // namespace plx::files::file_watching_orchestrator
