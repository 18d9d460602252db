#include "settings/accessors/aggregating_accessor.h"

#include <algorithm>
#include <stdexcept>

namespace plx::settings_accessor {

aggregating_accessor::~aggregating_accessor() {
  {
    const std::unique_lock<std::shared_mutex> guard(callback_lock_);
    callback_ = nullptr;
  }
  std::vector<std::shared_ptr<AccessorBase>> members;
  {
    const std::unique_lock<std::shared_mutex> guard(members_lock_);
    for (const auto& member : members_) member->SetChangeCallback(nullptr);
    members.swap(members_);
  }
  members.clear();
  const std::lock_guard<std::mutex> guard(cache_lock_);
  cache_.clear();
}

std::wstring aggregating_accessor::cache_key(std::wstring_view section, std::wstring_view key) {
  std::wstring text;
  text.reserve(section.size() + 1 + key.size());
  text.append(section).append(1, L'\\').append(key);
  return text;
}

void aggregating_accessor::AddAccessor(std::shared_ptr<AccessorBase> accessor) {
  std::size_t position;
  {
    const std::shared_lock<std::shared_mutex> guard(members_lock_);
    position = members_.size();
  }
  accessor->SetChangeCallback([this, position](ChangeType type, std::wstring_view section, std::wstring_view key,
                                               const settings_lite::Value& value) {
    OnAccessorChanged(position, type, section, key, value);
  });
  const std::unique_lock<std::shared_mutex> guard(members_lock_);
  members_.push_back(std::move(accessor));
}

std::optional<settings_lite::Value> aggregating_accessor::Read(std::wstring_view section, std::wstring_view key) {
  accessed_.exchange(true);
  const std::shared_lock<std::shared_mutex> guard(members_lock_);
  std::optional<settings_lite::Value> value;
  std::size_t position = 0;
  for (; position < members_.size(); ++position) {
    try {
      value = members_[position]->Read(section, key);
    } catch (const std::exception&) {
      value.reset();
    }
    if (value) break;
  }
  if (Monitoring()) {
    const std::lock_guard<std::mutex> cache_guard(cache_lock_);
    cache_[cache_key(section, key)] = {static_cast<std::uint8_t>(position), value};
  }
  return value;
}

std::shared_ptr<AccessorBase> aggregating_accessor::SingleAccessor() {
  const std::shared_lock<std::shared_mutex> guard(members_lock_);
  if (members_.size() != 1) throw std::runtime_error("Operation not supported");
  return members_.front();
}

void aggregating_accessor::Write(std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) {
  SingleAccessor()->Write(section, key, value);
}

void aggregating_accessor::DeleteSection(std::wstring_view section) { SingleAccessor()->DeleteSection(section); }

void aggregating_accessor::DeleteValue(std::wstring_view section, std::wstring_view key) {
  SingleAccessor()->DeleteValue(section, key);
}

std::vector<std::wstring> aggregating_accessor::Enumerate(std::wstring_view section) {
  accessed_.exchange(true);
  std::vector<std::wstring> names;
  const std::shared_lock<std::shared_mutex> guard(members_lock_);
  for (const auto& member : members_) {
    for (std::wstring& name : member->Enumerate(section)) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
  }
  return names;
}

void aggregating_accessor::DisableMonitoring() {
  ClearMonitoring();
  const std::shared_lock<std::shared_mutex> guard(members_lock_);
  for (const auto& member : members_) member->DisableMonitoring();
}

void aggregating_accessor::DisableNotifications() {
  ClearNotifications();
  const std::shared_lock<std::shared_mutex> guard(members_lock_);
  for (const auto& member : members_) member->DisableNotifications();
}

void aggregating_accessor::SetChangeCallback(ChangeCallback callback) {
  const std::unique_lock<std::shared_mutex> guard(callback_lock_);
  callback_ = std::move(callback);
}

void aggregating_accessor::OnAccessorChanged(std::size_t position, ChangeType type, std::wstring_view section,
                                             std::wstring_view key, const settings_lite::Value& value) {
  const std::shared_lock<std::shared_mutex> callback_guard(callback_lock_);
  if (!callback_) return;
  std::size_t count;
  {
    const std::shared_lock<std::shared_mutex> guard(members_lock_);
    count = members_.size();
  }
  if (count == 1) {
    callback_(type, section, key, value);
    return;
  }
  if (Monitoring()) {
    enum { undecided, hidden, visible } outcome = undecided;
    {
      const std::lock_guard<std::mutex> guard(cache_lock_);
      const auto found = cache_.find(cache_key(section, key));
      if (found != cache_.end()) {
        cache_entry& entry = found->second;
        if (entry.value && entry.position < position) {
          outcome = hidden;
        } else if (entry.value && type == ChangeType::Removed) {
          entry = {0, std::nullopt};
        } else {
          // A removal leaves no value behind to hide later changes of members of lower priority.
          entry = {static_cast<std::uint8_t>(position),
                   value.IsEmpty() ? std::nullopt : std::optional<settings_lite::Value>(value)};
          outcome = visible;
        }
      }
    }
    if (outcome == hidden) return;
    if (outcome == visible) {
      callback_(value.IsEmpty() ? ChangeType::Removed : ChangeType::Changed, section, key, value);
      return;
    }
  }
  const std::optional<settings_lite::Value> current = Read(section, key);
  if (current) {
    callback_(ChangeType::Changed, section, key, *current);
  } else {
    callback_(ChangeType::Removed, section, key, settings_lite::Value());
  }
}

void aggregating_accessor::Resynchronize(aggregating_accessor& fresh, aggregating_accessor& old) {
  std::vector<std::pair<std::wstring, std::optional<settings_lite::Value>>> entries;
  {
    const std::lock_guard<std::mutex> guard(old.cache_lock_);
    for (const auto& [text, entry] : old.cache_) entries.emplace_back(text, entry.value);
  }
  for (const auto& [text, previous] : entries) {
    const std::size_t split = text.find(L'\\');
    const std::wstring_view all(text);
    const std::wstring_view section = all.substr(0, split);
    std::wstring_view key = split == std::wstring::npos ? std::wstring_view() : all.substr(split + 1);
    key = key.substr(0, key.find(L'\\'));
    const std::optional<settings_lite::Value> current = fresh.Read(section, key);
    const bool differs = previous.has_value() != current.has_value() ||
                         (previous && current && !previous->Equals(*current));
    if (!differs) continue;
    ChangeCallback callback;
    {
      const std::shared_lock<std::shared_mutex> guard(fresh.callback_lock_);
      callback = fresh.callback_;
    }
    if (current) {
      callback(ChangeType::Changed, section, key, *current);
    } else {
      callback(ChangeType::Removed, section, key, settings_lite::Value());
    }
  }
  if (old.accessed_.load()) fresh.Enumerate(L"");
}

}  // namespace plx::settings_accessor
