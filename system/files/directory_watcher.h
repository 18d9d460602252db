// Watching one directory (never its subdirectories) for changes and reporting them to registered callbacks.
// A directory that does not exist yet, or goes away, is waited for through its nearest existing ancestor
// (directory-name changes there start a new attempt) or by timed retries; when it can be opened again its
// entries are reported as "added". A change report the system had to discard (an overflow) is reported as
// every watched name changed: each existing entry, and each file registered through watch_file, as
// "modified". The watcher owns no thread: every wait and retry is a task of its task container.
//
// Thread safety: watch_directory, watch_file, stop and cookie release from any thread. Callbacks run on the
// watcher's task thread with its callback list locked: they must return quickly and must not register or
// remove callbacks of the same watcher. The owner keeps the watcher alive while cookies exist.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/registrations/keep_registered.h"
#include "platform/base/types.h"
#include "system/files/watcher_change_type.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::files {

class directory_watcher {
 public:
  using callback_type = std::function<void(std::wstring_view name, WatcherChangeType kind)>;
  using file_callback_type = std::function<void(WatcherChangeType kind)>;

  // A relative path is made absolute (and logged as a configuration error).
  directory_watcher(DWORD notify_filter, std::wstring path);
  ~directory_watcher();
  directory_watcher(const directory_watcher&) = delete;
  directory_watcher& operator=(const directory_watcher&) = delete;

  // Starts watching when stopped; the callback gets each entry name as the system reports it, valid only
  // during the call.
  std::shared_ptr<tasklib::keep_registered> watch_directory(callback_type callback);
  // Changes of `file_name` alone (case-insensitive), delivered through a callback_dispatcher.
  std::shared_ptr<tasklib::keep_registered> watch_file(std::wstring file_name, file_callback_type callback);
  void stop();

  const std::wstring& path() const noexcept { return path_; }

 private:
  struct callback_entry {
    std::uint16_t id;
    callback_type callback;
    std::wstring file;  // the name a watch_file registration filters on, else empty
  };

  std::shared_ptr<tasklib::keep_registered> add_callback(callback_type callback, std::wstring file);
  void remove_callback(std::uint16_t id);

  // The watch steps (directory_watcher.cpp).
  void queue_changes(bool enumerate);
  void on_changes(bool timed_out);
  void enumerate_entries(WatcherChangeType kind, bool with_files);
  void report_records(DWORD bytes);
  void wait_for_change(const char* name, void (directory_watcher::*body)(bool));

  // The parent watch and retries (directory_watcher_parent.cpp).
  void watch_parent();
  void on_parent_changed(bool timed_out);
  void schedule_retry(std::int64_t seconds);

  // The directory handle (directory_watcher_handle.cpp).
  bool open_path_handle();
  HANDLE open_directory(const std::wstring& path);
  void install_handle(HANDLE handle);
  bool read_changes(DWORD filter);
  void cancel_io();

  std::mutex start_stop_;
  std::wstring path_;
  bool started_reported_ = false;
  bool open_failure_reported_ = false;
  std::vector<std::uint8_t> buffer_;
  HANDLE event_ = nullptr;
  HANDLE handle_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  std::shared_ptr<tasklib::task_container> container_;
  const DWORD notify_filter_;
  tasklib::atomic_shared_ptr<tasklib::basic_task> last_watch_task_;

  std::mutex runtime_lock_;
  std::vector<callback_entry> callbacks_;
  std::uint16_t next_id_ = 1;
};

}  // namespace plx::files
