// The watcher's lifetime, its callbacks, and the watch of the directory itself.
#include "system/files/directory_watcher.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/file_find.h"
#include "platform/files/file_paths.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "system/files/callback_dispatcher.h"
#include "system/files/reachable_parent.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/tasks/wait_task.h"

namespace plx::files {
namespace {

constexpr const char* k_component = "files";
constexpr const char* k_source = "5E08A9C3";
constexpr std::size_t k_buffer_size = 8192;

std::filesystem::filesystem_error filesystem_error(const char* operation, const std::wstring& path, DWORD error) {
  return std::filesystem::filesystem_error(operation, std::filesystem::path(path),
                                           std::error_code(static_cast<int>(error), std::system_category()));
}

std::wstring make_absolute(std::wstring path) {
  if (is_absolute(path)) return path;
  log::Error(log::LogSite(k_component, k_source, __LINE__),
             "Incorrect directory_watcher configuration! Fixing relative input path to avoid recursion. Input was: {}",
             path);
  std::wstring full(260, L'\0');
  for (;;) {
    const DWORD got = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (got == 0) throw filesystem_error("absolute", path, GetLastError());
    if (got < full.size()) {
      full.resize(got);
      return full;
    }
    full.resize(got);
  }
}

HANDLE create_change_event() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) throw exceptions::error(static_cast<int>(GetLastError()), "CreateEventW");
  return event;
}

}  // namespace

directory_watcher::directory_watcher(DWORD notify_filter, std::wstring path)
    : path_(make_absolute(std::move(path))),
      event_(create_change_event()),
      handle_(INVALID_HANDLE_VALUE),
      notify_filter_(notify_filter) {
  overlapped_.hEvent = event_;
}

directory_watcher::~directory_watcher() {
  stop();
  {
    const std::lock_guard<std::mutex> guard(runtime_lock_);
    callbacks_.clear();
  }
  container_.reset();
  last_watch_task_.store(nullptr);
  cancel_io();
  CloseHandle(event_);
}

std::shared_ptr<tasklib::keep_registered> directory_watcher::watch_directory(callback_type callback) {
  return add_callback(std::move(callback), {});
}

std::shared_ptr<tasklib::keep_registered> directory_watcher::watch_file(std::wstring file_name,
                                                                        file_callback_type callback) {
  auto dispatcher = std::make_shared<callback_dispatcher>(std::move(callback));
  std::wstring filtered = file_name;
  return add_callback(
      [file = std::move(file_name), dispatcher](std::wstring_view name, WatcherChangeType kind) {
        dispatcher->on_change(file, name, kind);
      },
      std::move(filtered));
}

std::shared_ptr<tasklib::keep_registered> directory_watcher::add_callback(callback_type callback, std::wstring file) {
  std::shared_ptr<tasklib::keep_registered> cookie;
  {
    const std::lock_guard<std::mutex> guard(runtime_lock_);
    const std::uint16_t id = next_id_++;
    callbacks_.push_back({id, std::move(callback), std::move(file)});
    cookie = tasklib::make_reg_cookie([this, id] { remove_callback(id); });
  }
  const std::lock_guard<std::mutex> guard(start_stop_);
  if (!container_) {
    buffer_.assign(k_buffer_size, 0);
    container_ = tasklib::MakeTaskContainer();
    queue_changes(false);
  }
  return cookie;
}

void directory_watcher::remove_callback(std::uint16_t id) {
  callback_entry removed;
  {
    const std::lock_guard<std::mutex> guard(runtime_lock_);
    for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
      if (it->id != id) continue;
      removed = std::move(*it);
      callbacks_.erase(it);
      break;
    }
  }
  // `removed` (a watch_file registration's dispatcher among it) goes here, outside the lock: its destructor
  // waits for its deliveries.
}

void directory_watcher::stop() {
  const std::lock_guard<std::mutex> guard(start_stop_);
  if (!container_) return;
  if (started_reported_)
    log::Info(log::LogSite(k_component, k_source, __LINE__), "watch task termination for {} requested", path_);
  container_->cancel_and_wait(threading::infinite);
  container_.reset();
  cancel_io();
  if (started_reported_) {
    log::Info(log::LogSite(k_component, k_source, __LINE__), "watch task for {} gracefully terminated", path_);
    started_reported_ = false;
  }
  if (auto last = last_watch_task_.load()) {
    if (const std::exception_ptr failure = last->get_stored_exception()) {
      try {
        std::rethrow_exception(failure);
      } catch (const tasklib::canceled_exception&) {
        // The last wait cancelled by this stop: the ordinary end of watching.
      } catch (const std::exception& e) {
        log::Warning(log::LogSite(k_component, k_source, __LINE__), e, "change detection task for {} experienced exception",
                     path_);
      } catch (...) {
        log::Warning(log::LogSite(k_component, k_source, __LINE__), "change detection task for {} experienced exception",
                     path_);
      }
    }
  }
}

void directory_watcher::queue_changes(bool enumerate) {
  if (tasklib::this_task::is_cancelled()) return;
  if (!open_path_handle() || !read_changes(notify_filter_)) return watch_parent();
  if (!started_reported_) {
    log::Info(log::LogSite(k_component, k_source, __LINE__), "watch task for {} started", path_);
    started_reported_ = true;
  }
  if (tasklib::this_task::is_cancelled()) return;
  if (enumerate) enumerate_entries(WatcherChangeType::added, false);
  wait_for_change("plx::files::directory_watcher::queueChanges", &directory_watcher::on_changes);
}

void directory_watcher::wait_for_change(const char* name, void (directory_watcher::*body)(bool)) {
  auto waiting = tasklib::wait_for_object(*container_, name, event_, nullptr, threading::infinite,
                                          [this, body](bool timed_out) { (this->*body)(timed_out); });
  last_watch_task_.store(waiting.get_typed());
}

void directory_watcher::on_changes(bool timed_out) {
  if (tasklib::this_task::is_cancelled() || timed_out) return;
  DWORD bytes = 0;
  BOOL ok = FALSE;
  DWORD error = ERROR_NOT_FOUND;
  if (pending_) {
    ok = GetOverlappedResult(handle_, &overlapped_, &bytes, TRUE);
    if (!ok) error = GetLastError();
    pending_ = false;
  }
  if (!ok) {
    log::Warning(log::LogSite(k_component, k_source, __LINE__), "{} overlapped IO failed, error: {}.", path_, error);
    return queue_changes(false);
  }
  if (bytes == 0) {
    // The system discarded what changed: anything may have, so everything watched is reported.
    log::Error(log::LogSite(k_component, k_source, __LINE__), "Event for {} registered but data is empty", path_);
    enumerate_entries(WatcherChangeType::modified, true);
  } else {
    report_records(bytes);
  }
  if (tasklib::this_task::is_cancelled()) return;
  queue_changes(false);
}

void directory_watcher::report_records(DWORD bytes) {
  const std::lock_guard<std::mutex> guard(runtime_lock_);
  std::size_t at = 0;
  const std::size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  while (at + header <= bytes) {
    const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_.data() + at);
    const std::size_t chars = record->FileNameLength / sizeof(wchar_t);
    if (record->Action >= FILE_ACTION_ADDED && record->Action <= FILE_ACTION_RENAMED_NEW_NAME &&
        at + header + chars * sizeof(wchar_t) <= bytes) {
      const std::wstring_view name(record->FileName, chars);
      const WatcherChangeType kind = ChangeTypeFromAction(record->Action);
      for (const callback_entry& entry : callbacks_) entry.callback(name, kind);
    }
    if (record->NextEntryOffset == 0) break;
    at += record->NextEntryOffset;
  }
}

void directory_watcher::enumerate_entries(WatcherChangeType kind, bool with_files) {
  const std::lock_guard<std::mutex> guard(runtime_lock_);
  if (with_files) {
    for (const callback_entry& entry : callbacks_)
      if (!entry.file.empty()) entry.callback(entry.file, kind);
  }
  const bool files = (notify_filter_ & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE)) != 0;
  const bool directories = (notify_filter_ & FILE_NOTIFY_CHANGE_DIR_NAME) != 0;
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    throw filesystem_error("directory_iterator::directory_iterator", path_, error);
  }
  for (;;) {
    const std::wstring_view name(data.cFileName);
    if (name != L"." && name != L"..") {
      const bool is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if ((files && !is_directory) || (directories && is_directory)) {
        for (const callback_entry& entry : callbacks_)
          if (!with_files || entry.file.empty()) entry.callback(name, kind);
      }
    }
    if (!FindNextFileW(search, &data)) {
      const DWORD error = GetLastError();
      FindClose(search);
      if (error == ERROR_NO_MORE_FILES) return;
      throw filesystem_error("directory_iterator::operator++", path_, error);
    }
  }
}

}  // namespace plx::files
