/*
 * Changes the two-level map under the exclusive lock while gathering what to report into locals,
 * and calls the base class's Deliver only once the lock is gone. A callback may therefore use the
 * store again without deadlock, though another thread may have changed it further by then. Reads
 * hand out copies made under the shared lock.
 */
#include "settings/accessors/map_accessor.h"

#include <mutex>

namespace plx::settings_accessor {

std::optional<settings_lite::Value> MapAccessor::Read(std::wstring_view section, std::wstring_view key) {
  const std::shared_lock<std::shared_mutex> guard(lock_);
  const auto found = sections_.find(section);
  if (found == sections_.end()) return std::nullopt;
  const auto value = found->second.find(key);
  if (value == found->second.end()) return std::nullopt;
  return value->second;
}

void MapAccessor::Write(std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) {
  // Stays empty for a new key, which selects Added below; a stored empty value that is overwritten
  // selects Added too.
  settings_lite::Value previous;
  {
    const std::unique_lock<std::shared_mutex> guard(lock_);
    auto found = sections_.find(section);
    if (found == sections_.end()) found = sections_.emplace(std::wstring(section), name_map<settings_lite::Value>{}).first;
    auto& keys = found->second;
    const auto stored = keys.find(key);
    if (stored == keys.end()) {
      keys.emplace(std::wstring(key), value);
    } else {
      previous = stored->second;
      stored->second = value;
    }
  }
  // The old value is on the left, so the new one is converted to its kind: "05" overwritten by 5
  // compares with "5" and is reported. The map holds the new value even when nothing is reported.
  if (!ShouldNotify() || previous.Equals(value)) return;
  Deliver(previous.IsEmpty() ? ChangeType::Added : ChangeType::Modified, section, key, value);
}

void MapAccessor::DeleteSection(std::wstring_view section) {
  std::vector<Change::Record> removed;
  {
    const std::unique_lock<std::shared_mutex> guard(lock_);
    const auto found = sections_.find(section);
    if (found == sections_.end()) return;
    if (ShouldNotify()) {
      // Copied out before the erase destroys the names; keys are reported in their stored
      // spelling, the section in the caller's.
      for (const auto& entry : found->second) {
        removed.push_back({ChangeType::Removed, std::wstring(section), entry.first, {}});
      }
    }
    sections_.erase(found);
  }
  Deliver(removed);
}

void MapAccessor::DeleteValue(std::wstring_view section, std::wstring_view key) {
  bool notify = false;
  {
    const std::unique_lock<std::shared_mutex> guard(lock_);
    const auto found = sections_.find(section);
    if (found == sections_.end()) return;
    const auto stored = found->second.find(key);
    if (stored == found->second.end()) return;
    found->second.erase(stored);  // an emptied section stays
    notify = ShouldNotify();
  }
  if (notify) Deliver(ChangeType::Removed, section, key, {});
}

std::vector<std::wstring> MapAccessor::Enumerate(std::wstring_view section) {
  const std::shared_lock<std::shared_mutex> guard(lock_);
  std::vector<std::wstring> names;
  const auto found = sections_.find(section);
  if (found == sections_.end()) return names;
  names.reserve(found->second.size());
  for (const auto& entry : found->second) names.push_back(entry.first);
  return names;
}

}  // namespace plx::settings_accessor
