// The settings store kept in one INI file that several processes of the product family read and write.
//
// The store keeps the parsed file in memory and in step with the disk: every file access opens the file
// for that operation only and takes a byte-range lock on it (shared to read, exclusive to write); a check
// compares the file's last-write time and, when needed, an XXH64 hash of its bytes with what the store last
// saw, and reports the keys another writer added, changed or removed through the change callback. A file
// watcher and a 2-second periodic check find outside changes between operations; while the watcher runs
// and the first load is done, reads use the document in memory without touching the file.
//
// Values are stored as text (numbers in decimal, lists in their escaped form, blobs as "BLOB:" and Base64)
// and read back as wide text or, after "BLOB:", as a blob; empty values and narrow texts are refused. A "/"
// in a section means nesting, written as "." in the file.
//
// A store may be given a content check (a signature check): the file's bytes are parsed only when the check
// accepts those very bytes, else the store holds nothing.
//
// Threading: any thread. Lock order: the file's byte-range lock, then the store lock. Callbacks run after
// both are released, on the caller's thread for its operation and on the watcher's and the periodic task's
// threads for changes they find. A framework error thrown by the callback is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "base/ini/ini_file.h"
#include "settings/accessors/accessor_base.h"
#include "settings/ini_store/file_watching.h"
#include "tasks/processor/tasks/task.h"

namespace plx::settings_accessor {

class IniAccessor final : public AccessorBase {
 public:
  // True when the file's bytes may be used.
  using ContentCheck = std::function<bool(const std::vector<std::uint8_t>& bytes)>;

  IniAccessor(std::uint32_t rights, std::wstring_view path);
  IniAccessor(std::uint32_t rights, std::wstring_view path, ContentCheck check);
  ~IniAccessor() override;

  // Read access needed; "/" and "." both separate levels of the section.
  std::optional<settings_lite::Value> Read(std::wstring_view section, std::wstring_view key) override;
  // Write access needed. A folder that does not exist fails with ERROR_PATH_NOT_FOUND.
  void Write(std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) override;
  void DeleteSection(std::wstring_view section) override;
  void DeleteValue(std::wstring_view section, std::wstring_view key) override;
  std::vector<std::wstring> Enumerate(std::wstring_view section) override;
  void DisableMonitoring() override;
  void DisableNotifications() override;

  const std::wstring& Path() const { return path_; }

 private:
  class file_access;
  struct watcher_starter;

  void checkReadAccess() const;
  void checkWriteAccess() const;
  // The file check that reads need before they look at the document.
  void checkBeforeLookup();
  void startFileWatcherIfNeeded();
  void stopWatcher();
  void onWatcherChange(files::WatcherChangeType type);
  std::size_t checkForChanges();
  bool runScheduledCheck();

  // Runs one file step; on failure logs once and rethrows, except that a missing file or folder empties the
  // store (its keys reported removed) and, for reads, counts as success. Changes found before a failure are
  // kept in `changes` for the caller to deliver.
  template <class F>
  void fileStep(bool writing, std::vector<Change::Record>& changes, F&& step);
  void checkFile(void* file, bool force, std::vector<Change::Record>& changes);
  void reloadIfChanged(void* file, std::vector<Change::Record>& changes);
  void writeFile(void* file);
  void collectChanges(const ini::ini_section& before, const ini::ini_section& after,
                      std::vector<Change::Record>& changes) const;
  void emptyStore(std::vector<Change::Record>& changes);
  bool watcherRunning() const;

  const std::wstring path_;
  const ContentCheck check_;
  std::shared_mutex store_lock_;
  // Held from opening the file to the end of its check: a check that opened the file before a replacing writer
  // renamed the new one in must not follow a check of the new one, or the old content would come back as a change.
  std::mutex check_lock_;
  ini::ini_file document_;
  std::uint64_t content_hash_ = 0;
  std::uint64_t last_seen_ = 0;
  std::uint64_t last_checked_ = 0;
  std::atomic<bool> first_load_{true};
  std::atomic<bool> read_failure_logged_{false};
  // The last file step failed other than with a missing file: lookups read the file again (and throw its error)
  // until one succeeds, whether or not a watcher runs.
  std::atomic<bool> unreadable_{false};
  std::atomic<bool> write_failure_logged_{false};
  std::atomic<int> watcher_state_{1};  // 1 may start, 2 started, 0 stopped for good
  mutable std::mutex watcher_lock_;
  std::shared_ptr<tasklib::keep_registered> watcher_cookie_;
  tasklib::task<bool> periodic_;
};

}  // namespace plx::settings_accessor
