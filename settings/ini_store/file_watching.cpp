#include "settings/ini_store/file_watching.h"

#include <mutex>
#include <unordered_map>

#include "framework/settings/property_path.h"
#include "system/files/directory_watcher.h"

namespace plx::files::file_watching_orchestrator {

namespace {

constexpr DWORD k_notify_filter = 0x11;

}  // namespace

std::shared_ptr<tasklib::keep_registered> get_watcher_for_file(const std::wstring& directory,
                                                              const std::wstring& file_name,
                                                              std::function<void(WatcherChangeType)> callback) {
  static std::mutex lock;
  static std::unordered_map<std::wstring, std::weak_ptr<directory_watcher>, settings::PathTextHash,
                            settings::PathTextEqual>
      watchers;
  std::shared_ptr<directory_watcher> watcher;
  {
    const std::lock_guard<std::mutex> guard(lock);
    watcher = watchers[directory].lock();
    if (!watcher) {
      watcher = std::make_shared<directory_watcher>(k_notify_filter, directory);
      watchers[directory] = watcher;
    }
    std::erase_if(watchers, [](const auto& item) { return item.second.expired(); });
  }
  std::shared_ptr<tasklib::keep_registered> registration = watcher->watch_file(file_name, std::move(callback));
  // The registration ends before the watcher may go: the watcher is released only after its callback.
  return tasklib::make_reg_cookie([watcher = std::move(watcher), registration = std::move(registration)]() mutable {
    registration.reset();
    watcher.reset();
  });
}

}  // namespace plx::files::file_watching_orchestrator
