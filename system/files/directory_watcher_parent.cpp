// Waiting for a missing directory: the watch of its nearest existing ancestor, and timed retries.
#include "base/log/front_end.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "system/files/directory_watcher.h"
#include "system/files/reachable_parent.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/scheduling/scheduling_params.h"
#include "tasks/processor/scheduling/task_scheduler.h"
#include "tasks/processor/tasks_module.h"

namespace plx::files {
namespace {

constexpr const char* k_component = "files";
constexpr const char* k_source = "A1F4093D";
constexpr std::int64_t k_no_parent_retry_seconds = 90;
constexpr std::int64_t k_parent_failed_retry_seconds = 10;

}  // namespace

void directory_watcher::watch_parent() {
  std::wstring parent = find_reachable_parent(path_);
  for (;;) {
    cancel_io();
    HANDLE opened = open_directory(parent);
    cancel_io();
    if (opened == INVALID_HANDLE_VALUE) {
      if (paths_equal(parent, root_path(parent))) {
        log::Error(log::LogSite(k_component, k_source, __LINE__),
                   "couldn't open any parent directory of path {}. directory_watcher won't be watching changes.", path_);
        return schedule_retry(k_no_parent_retry_seconds);
      }
      break;
    }
    install_handle(opened);
    if (paths_equal(parent, path_)) return queue_changes(true);
    if (!read_changes(FILE_NOTIFY_CHANGE_DIR_NAME)) break;
    std::wstring now = find_reachable_parent(path_);
    if (!paths_equal(now, parent)) {
      log::Debug(log::LogSite(k_component, k_source, __LINE__),
                 "Reachable target subpath changed, repeating open process");
      parent = std::move(now);
      continue;
    }
    return wait_for_change("plx::files::directory_watcher::watchParent", &directory_watcher::on_parent_changed);
  }
  log::Warning(log::LogSite(k_component, k_source, __LINE__),
               "couldn't start watching parent path {} of path {}. directory_watcher won't be watching changes", parent,
               path_);
  cancel_io();
  schedule_retry(k_parent_failed_retry_seconds);
}

void directory_watcher::on_parent_changed(bool timed_out) {
  if (tasklib::this_task::is_cancelled() || timed_out) return;
  log::Debug(log::LogSite(k_component, k_source, __LINE__), "Target subpath changed, try to open target again");
  cancel_io();
  if (!tasklib::this_task::is_cancelled()) queue_changes(true);
}

void directory_watcher::schedule_retry(std::int64_t seconds) {
  auto created = tasklib::make_task("plx::files::directory_watcher::schedule_retry", [this] {
    tasklib::this_task::throw_if_cancelled();
    queue_changes(true);
  });
  created->set_container(container_->get_low_level());
  tasklib::GetTaskScheduler()->schedule_single(created, tasklib::GetTaskProcessor(),
                                               tasklib::unbiased_time_point_params::after(
                                                   threading::timeout_from_seconds(seconds)),
                                               false);
}

}  // namespace plx::files
