#include "settings/ini_store/ini_accessor.h"

#include <algorithm>

#include <xxhash.h>

#include "base/encoding/base64.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/ini/ini_compare.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "settings/accessors/ini_forms.h"
#include "settings/values/value_lists.h"
#include "tasks/cancel/cancellation.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/scheduling/repetitive_task.h"
#include "tasks/processor/scheduling/scheduling_params.h"
#include "tasks/processor/tasks_module.h"

namespace plx::settings_accessor {

namespace {

log::LogSite site(int line) { return log::LogSite("ini_access", "B80A014A", line); }

constexpr DWORD k_open_timeout_ms = 5000;
constexpr DWORD k_whole_file = 0xFFFFFFFF;

std::uint64_t ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The stored text of a value; code 50 for the kinds a file cannot hold.
std::wstring text_of(const settings_lite::Value& value) {
  switch (value.Kind()) {
    case settings_lite::EmptyKind:
      throw exceptions::error(50, "ini_accessor cannot write std::monostate to ini");
    case settings_lite::StringKind:
      throw exceptions::error(50, "ini_accessor cannot write narrow strings to ini");
    case settings_lite::BlobKind: {
      const auto& bytes = value.GetAs<settings_lite::Blob>();
      const std::string base64 = strings::Base64Encode(bytes.data(), bytes.data() + bytes.size());
      return WithBlobPrefix(std::wstring(base64.begin(), base64.end()));
    }
    default:
      return value.ToWString();
  }
}

settings_lite::Value value_of(const std::wstring& text) {
  if (text.starts_with(k_blob_prefix)) {
    const std::wstring_view base64 = std::wstring_view(text).substr(k_blob_prefix.size());
    return settings_lite::Value(strings::Base64Decode(base64.data(), base64.size()));
  }
  return settings_lite::Value(text);
}

// Removed records for every key below `section`, its subsections first.
void collect_removed(const ini::ini_section& section, const std::wstring& path, std::vector<Change::Record>& out) {
  for (const auto& [name, child] : section.sections()) collect_removed(child, path + L'.' + name, out);
  for (const auto& [key, text] : section.keys()) out.push_back({ChangeType::Removed, path, key, {}});
}

}  // namespace

// The file opened for one operation, locked over its whole range until the end of the scope.
class IniAccessor::file_access {
 public:
  file_access(const std::wstring& path, bool exclusive) {
    // The time check needs FILE_READ_ATTRIBUTES on the writing handle too: without it a write never sees the
    // file's content and would replace it with the store's document alone.
    handle_ = files::OpenFileWithSharingRetry(path,
                                              exclusive ? FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES
                                                        : GENERIC_READ,
                                              exclusive ? OPEN_ALWAYS : OPEN_EXISTING, k_open_timeout_ms);
    OVERLAPPED range{};
    if (!LockFileEx(handle_, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, k_whole_file, 0, &range)) {
      const DWORD code = GetLastError();
      CloseHandle(handle_);
      throw exceptions::error(static_cast<int>(code), exclusive ? "couldn't obtain exclusive file lock"
                                                                : "couldn't obtain shared file lock");
    }
  }
  ~file_access() {
    OVERLAPPED range{};
    UnlockFileEx(handle_, 0, k_whole_file, 0, &range);
    CloseHandle(handle_);
  }
  file_access(const file_access&) = delete;
  file_access& operator=(const file_access&) = delete;
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

IniAccessor::IniAccessor(std::uint32_t rights, std::wstring_view path) : IniAccessor(rights, path, nullptr) {}

IniAccessor::IniAccessor(std::uint32_t rights, std::wstring_view path, ContentCheck check)
    : AccessorBase(rights), path_(path), check_(std::move(check)) {
  log::Debug(site(__LINE__), L"ini accessor for file {} created", path_);
}

IniAccessor::~IniAccessor() {
  log::Debug(site(__LINE__), L"ini accessor for file {} deleted", path_);
  if (periodic_) {
    periodic_.cancel();
    periodic_.wait_for(threading::infinite);
  }
  stopWatcher();
}

bool IniAccessor::watcherRunning() const {
  const std::lock_guard<std::mutex> guard(watcher_lock_);
  return watcher_cookie_ != nullptr;
}

template <class F>
void IniAccessor::fileStep(bool writing, std::vector<Change::Record>& changes, F&& step) {
  try {
    step();
    read_failure_logged_.store(false);
    unreadable_.store(false);
    first_load_.store(false);
  } catch (const exceptions::error& failure) {
    if (!read_failure_logged_.exchange(true)) {
      log::Warning(site(__LINE__), failure, L"failed to read ini file {}", path_);
    }
    const int code = failure.code();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      unreadable_.store(true);
      first_load_.store(false);
      throw;
    }
    unreadable_.store(false);
    emptyStore(changes);
    first_load_.store(false);
    // A write that found no folder wrote nothing: that is a failure, not a success.
    if (writing) throw;
  }
}

void IniAccessor::emptyStore(std::vector<Change::Record>& changes) {
  const std::unique_lock<std::shared_mutex> guard(store_lock_);
  content_hash_ = last_seen_ = last_checked_ = 0;
  ini::ini_file previous = std::move(document_);
  document_ = ini::ini_file();
  if (!first_load_.load() && HasCallback()) collectChanges(previous, document_, changes);
}

void IniAccessor::checkFile(void* file, bool force, std::vector<Change::Record>& changes) {
  FILETIME written{};
  if (!GetFileTime(static_cast<HANDLE>(file), nullptr, nullptr, &written)) {
    log::Error(site(__LINE__), L"failed to read file time of ini file {}, code: {}", path_,
               static_cast<unsigned>(GetLastError()));
    return;
  }
  const std::uint64_t now = ticks(written);
  // Any other time (an older one too, as a restored copy has) means another content; with the same time
  // only the hash can tell, so the file is read once more after every change of the time and on every
  // forced check.
  if (now != last_seen_) {
    reloadIfChanged(file, changes);
    last_seen_ = now;
  } else if (force || last_checked_ != last_seen_) {
    reloadIfChanged(file, changes);
    last_checked_ = last_seen_;
  }
}

void IniAccessor::reloadIfChanged(void* file, std::vector<Change::Record>& changes) {
  const std::vector<std::uint8_t> bytes = files::get_file_content(static_cast<HANDLE>(file));
  const std::uint64_t hash = XXH64(bytes.data(), bytes.size(), 0);
  if (hash == content_hash_) return;
  ini::ini_file previous = std::move(document_);
  document_ = ini::ini_file();
  if (!check_ || check_(bytes)) {
    document_.load_from_buffer(bytes);
  } else {
    log::Error(site(__LINE__), L"ini file {} failed its content check and is not used", path_);
  }
  content_hash_ = hash;
  if (!first_load_.load() && HasCallback()) collectChanges(previous, document_, changes);
}

void IniAccessor::collectChanges(const ini::ini_section& before, const ini::ini_section& after,
                                 std::vector<Change::Record>& changes) const {
  std::vector<ini::difference> removed, changed, added;
  ini::compare(before, after, removed, changed, added);
  for (const auto& d : added) changes.push_back({ChangeType::Added, d.section, d.key, settings_lite::Value(d.second)});
  for (const auto& d : changed) {
    changes.push_back({ChangeType::Modified, d.section, d.key, settings_lite::Value(d.second)});
  }
  for (const auto& d : removed) changes.push_back({ChangeType::Removed, d.section, d.key, {}});
}

void IniAccessor::writeFile(void* file) {
  const HANDLE handle = static_cast<HANDLE>(file);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) {
    log::Error(site(__LINE__), L"failed to shift handle to ini file {}, code: {}", path_,
               static_cast<unsigned>(GetLastError()));
  }
  if (!document_.write_to(handle)) {
    const DWORD code = GetLastError();
    if (!write_failure_logged_.exchange(true)) log::Error(site(__LINE__), L"failed to write ini file {}", path_);
    throw exceptions::error(static_cast<int>(code));
  }
  log::Debug(site(__LINE__), L"ini file {} written", path_);
  write_failure_logged_.store(false);
  FILETIME written{};
  if (GetFileTime(handle, nullptr, nullptr, &written)) {
    last_seen_ = ticks(written);
  } else {
    log::Error(site(__LINE__), L"failed to read file time of ini file {}, code: {}", path_,
               static_cast<unsigned>(GetLastError()));
  }
}

void IniAccessor::checkReadAccess() const {
  if (!(Rights() & ReadAccess)) {
    throw exceptions::error(exceptions::error_formatted, 5, L"Attempt to read to ini file '{}' without read access",
                            path_);
  }
}

void IniAccessor::checkWriteAccess() const {
  if (!(Rights() & WriteAccess)) {
    throw exceptions::error(exceptions::error_formatted, 5, L"Attempt to write to ini file '{}' without write access",
                            path_);
  }
}

void IniAccessor::checkBeforeLookup() {
  if (!first_load_.load() && !unreadable_.load() && watcherRunning()) return;
  std::vector<Change::Record> changes;
  try {
    // Without a watcher nobody else looks at the file: the check compares the content every time.
    const bool force = !first_load_.load();
    fileStep(false, changes, [&] {
      const std::lock_guard<std::mutex> serial(check_lock_);
      const file_access file(path_, false);
      const std::unique_lock<std::shared_mutex> guard(store_lock_);
      checkFile(file.handle(), force, changes);
    });
  } catch (...) {
    if (ShouldNotify()) Deliver(changes);
    throw;
  }
  if (ShouldNotify()) Deliver(changes);
}

// Starts the watcher when the lookup is over, whether it succeeded or not.
struct IniAccessor::watcher_starter {
  IniAccessor* self;
  ~watcher_starter() { self->startFileWatcherIfNeeded(); }
};

std::optional<settings_lite::Value> IniAccessor::Read(std::wstring_view section, std::wstring_view key) {
  checkReadAccess();
  const watcher_starter starter{this};
  checkBeforeLookup();
  const std::shared_lock<std::shared_mutex> guard(store_lock_);
  const ini::ini_section* found = document_.find_section_or_null(section, L"/.");
  if (!found) return std::nullopt;
  const auto text = found->keys().find(key);
  if (text == found->keys().end()) return std::nullopt;
  return value_of(text->second);
}

std::vector<std::wstring> IniAccessor::Enumerate(std::wstring_view section) {
  checkReadAccess();
  const watcher_starter starter{this};
  checkBeforeLookup();
  const std::shared_lock<std::shared_mutex> guard(store_lock_);
  const ini::ini_section* found = document_.find_section_or_null(ToIniSectionName(section));
  return found ? found->get_key_names() : std::vector<std::wstring>{};
}

void IniAccessor::Write(std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) {
  const bool notify = ShouldNotify();
  checkWriteAccess();
  startFileWatcherIfNeeded();
  std::vector<Change::Record> changes;
  bool unchanged = false;
  settings_lite::Value previous;
  try {
    fileStep(true, changes, [&] {
      const std::lock_guard<std::mutex> serial(check_lock_);
      const file_access file(path_, true);
      const std::unique_lock<std::shared_mutex> guard(store_lock_);
      checkFile(file.handle(), false, changes);
      const std::wstring text = StripLineBreaks(text_of(value));
      const std::wstring name = StripLineBreaks(key);
      ini::ini_section& target = document_.get_section(ToIniSectionName(section));
      const auto stored = target.keys().find(name);
      if (stored != target.keys().end() && stored->second == text) {
        unchanged = true;
        return;
      }
      if (notify && stored != target.keys().end()) previous = settings_lite::Value(stored->second);
      target.set_string(name, text);
      writeFile(file.handle());
    });
  } catch (...) {
    // The check's findings are real changes even when the write itself fails or is refused.
    if (notify) Deliver(changes);
    throw;
  }
  if (!notify) return;
  Deliver(changes);
  if (!unchanged && !previous.Equals(value)) {
    Deliver(previous.IsEmpty() ? ChangeType::Added : ChangeType::Modified, section, key, value);
  }
}

void IniAccessor::DeleteSection(std::wstring_view section) {
  const bool notify = ShouldNotify();
  checkWriteAccess();
  startFileWatcherIfNeeded();
  std::vector<Change::Record> changes, removed;
  try {
    fileStep(true, changes, [&] {
      const std::lock_guard<std::mutex> serial(check_lock_);
      const file_access file(path_, true);
      const std::unique_lock<std::shared_mutex> guard(store_lock_);
      checkFile(file.handle(), false, changes);
      // Walk the dotted path level by level, as writes create it (an empty part names a section whose name
      // is empty): only the section at its last level goes, and only its keys are reported.
      const std::wstring dotted = ToIniSectionName(section);
      ini::ini_section* parent = &document_;
      std::wstring_view rest = dotted;
      for (std::size_t dot; (dot = rest.find(L'.')) != std::wstring_view::npos; rest.remove_prefix(dot + 1)) {
        const auto next = parent->sections().find(rest.substr(0, dot));
        if (next == parent->sections().end()) return;
        parent = &next->second;
      }
      const auto erased = parent->sections().find(rest);
      if (erased == parent->sections().end()) return;
      if (notify) collect_removed(erased->second, dotted, removed);
      parent->sections().erase(erased);
      writeFile(file.handle());
    });
  } catch (...) {
    if (notify) Deliver(changes);
    throw;
  }
  if (!notify) return;
  Deliver(changes);
  Deliver(removed);
}

void IniAccessor::DeleteValue(std::wstring_view section, std::wstring_view key) {
  checkWriteAccess();
  startFileWatcherIfNeeded();
  std::vector<Change::Record> changes;
  try {
    fileStep(true, changes, [&] {
      const std::lock_guard<std::mutex> serial(check_lock_);
      const file_access file(path_, true);
      const std::unique_lock<std::shared_mutex> guard(store_lock_);
      checkFile(file.handle(), false, changes);
      ini::ini_section* found = document_.find_section_or_null(ToIniSectionName(section));
      if (found && found->keys().erase(StripLineBreaks(key)) > 0) writeFile(file.handle());
    });
  } catch (...) {
    if (ShouldNotify()) Deliver(changes);
    throw;
  }
  if (!ShouldNotify()) return;
  Deliver(changes);
  Deliver(ChangeType::Removed, section, key, {});
}

void IniAccessor::DisableMonitoring() {
  ClearMonitoring();
  if (!Notifying()) stopWatcher();
}

void IniAccessor::DisableNotifications() {
  ClearNotifications();
  if (!Monitoring()) stopWatcher();
}

void IniAccessor::stopWatcher() {
  watcher_state_.store(0);
  std::shared_ptr<tasklib::keep_registered> cookie;
  {
    const std::lock_guard<std::mutex> guard(watcher_lock_);
    cookie.swap(watcher_cookie_);
  }
  cookie.reset();  // waits for a callback of ours that is running on the watcher
}

void IniAccessor::startFileWatcherIfNeeded() {
  int expected = 1;
  if (!watcher_state_.compare_exchange_strong(expected, 2)) return;
  const std::size_t split = path_.find_last_of(L"/\\");
  std::wstring directory = split == std::wstring::npos ? std::wstring() : path_.substr(0, split);
  std::replace(directory.begin(), directory.end(), L'/', L'\\');
  const std::wstring name = split == std::wstring::npos ? path_ : path_.substr(split + 1);
  try {
    auto cookie = files::file_watching_orchestrator::get_watcher_for_file(
        directory, name, [this](files::WatcherChangeType type) { onWatcherChange(type); });
    {
      const std::lock_guard<std::mutex> guard(watcher_lock_);
      watcher_cookie_ = std::move(cookie);
    }
    periodic_ = tasklib::schedule_repetitive(
        *tasklib::GetTaskScheduler(), tasklib::GetTaskProcessor(),
        std::make_shared<tasklib::periodic_params>(threading::timeout_from_seconds(2),
                                                   threading::timeout_from_seconds(2)),
        "plx::settings_accessor::IniAccessor::startFileWatcherIfNeeded", [this] { return runScheduledCheck(); });
  } catch (const std::exception& failure) {
    // The store works without a watcher (every read checks the file); the next operation tries again.
    log::Error(site(__LINE__), failure, L"failed to watch ini file {}", path_);
    stopWatcher();
    watcher_state_.store(1);
  }
}

void IniAccessor::onWatcherChange(files::WatcherChangeType type) {
  if (type == files::WatcherChangeType::removed || type == files::WatcherChangeType::renamed) {
    read_failure_logged_.store(true);
    log::Warning(site(__LINE__), L"detected file {} as deleted or renamed", path_);
  }
  checkForChanges();
}

std::size_t IniAccessor::checkForChanges() {
  std::vector<Change::Record> changes;
  try {
    fileStep(false, changes, [&] {
      const std::lock_guard<std::mutex> serial(check_lock_);
      const file_access file(path_, false);
      const std::unique_lock<std::shared_mutex> guard(store_lock_);
      checkFile(file.handle(), true, changes);
    });
  } catch (const exceptions::error&) {
    // Logged by the file step; the next check tries again.
  }
  if (ShouldNotify()) Deliver(changes);
  return changes.size();
}

bool IniAccessor::runScheduledCheck() {
  if (tasklib::this_task::is_cancelled()) throw tasklib::canceled_exception();
  if (checkForChanges() > 0) {
    log::Warning(site(__LINE__), L"changes picked up by scheduled check of ini file {}", path_);
  }
  return true;
}

}  // namespace plx::settings_accessor
