#include "settings/registry_store/registry_change_detection.h"

#include <algorithm>

#include <xxhash.h>

#include "base/log/logger.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "settings/registry_store/registry_image.h"

namespace plx::settings_accessor {

namespace {

std::wstring slashed(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

std::wstring backslashed(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// Key paths and value names compare as the registry compares them: without regard to letter case.
std::pair<std::wstring, std::wstring> own_key(const std::wstring& path, const std::wstring& name) {
  return {platform::upcase(path), platform::upcase(name)};
}

}  // namespace

registry_accessor_value_change_detection::registry_accessor_value_change_detection(batch_callback deliver)
    : registry_value_change_detection(
          [this](registry::change_type type, const std::wstring& path, const std::wstring& name,
                 const registry::raw_value_view& value) { OnValueChange(type, path, name, value); },
          log::GetLogModule()),
      deliver_(std::move(deliver)) {}

template <class F>
void registry_accessor_value_change_detection::observed(F&& base_call) {
  std::vector<Change::Record> batch;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    base_call();
    batch.swap(pending_);
  }
  deliver_(batch);
}

void registry_accessor_value_change_detection::load_root(const registry::notify_key& root, bool notify) {
  observed([&] { registry_value_change_detection::load_root(root, notify); });
}

void registry_accessor_value_change_detection::values_changed(const std::wstring& path,
                                                              const registry::notify_key& key) {
  observed([&] { registry_value_change_detection::values_changed(path, key); });
}

void registry_accessor_value_change_detection::key_added(const std::wstring& path, const registry::notify_key& key) {
  observed([&] { registry_value_change_detection::key_added(path, key); });
}

void registry_accessor_value_change_detection::key_removed(const std::wstring& path) {
  observed([&] { registry_value_change_detection::key_removed(path); });
}

void registry_accessor_value_change_detection::OnValueChange(registry::change_type type, const std::wstring& path,
                                                             const std::wstring& name,
                                                             const registry::raw_value_view& value) {
  const bool removed = type == registry::change_type::removed;
  if (!removed && value.type == REG_NONE) return;
  // An own change the store has reported already: drop what only repeats it.
  const auto own = own_.find(own_key(path, name));
  if (own != own_.end()) {
    const bool repeats = removed ? !own->second.has_value()
                                 : own->second && *own->second == XXH64(value.data, value.data ? value.size : 0, 0);
    own_.erase(own);
    if (repeats) return;
  }
  ChangeType change;
  switch (type) {
    case registry::change_type::added: change = ChangeType::Added; break;
    case registry::change_type::removed: change = ChangeType::Removed; break;
    case registry::change_type::modified: change = ChangeType::Modified; break;
    default: throw exceptions::error(50);
  }
  settings_lite::Value converted;
  if (!removed) {
    try {
      if (auto parsed = parse_raw(value)) converted = std::move(*parsed);
    } catch (const exceptions::error&) {
      // A number shorter than its type: reported with an empty value, as other types the store cannot read.
    }
  }
  pending_.push_back({change, slashed(path), name, std::move(converted)});
}

void registry_accessor_value_change_detection::ApplyOwnChanges(const Change::Record* records, std::size_t count) {
  const std::lock_guard<std::mutex> guard(lock_);
  for (std::size_t i = 0; i < count; ++i) {
    const Change::Record& record = records[i];
    const auto where = own_key(backslashed(record.section), record.key);
    if (record.type == ChangeType::Removed) {
      own_[where] = std::nullopt;
    } else {
      const registry_image image = ToRegistryImage(record.value, true);
      own_[where] = XXH64(image.bytes.data(), image.bytes.size(), 0);
    }
  }
}

void registry_accessor_value_change_detection::ForgetOwnChanges(const Change::Record* records, std::size_t count) {
  const std::lock_guard<std::mutex> guard(lock_);
  for (std::size_t i = 0; i < count; ++i) own_.erase(own_key(backslashed(records[i].section), records[i].key));
}

RegistryAccessor::watching_data::watching_data(HKEY root, const std::wstring& store_path,
                                               registry_accessor_value_change_detection::batch_callback deliver)
    : detection_(std::move(deliver)),
      watcher_(
          [&] {
            registry::key_path where(root, store_path);
            where.flags = KEY_WOW64_64KEY;
            return where;
          }(),
          detection_, log::GetLogModule(), 250, 2500) {
  watcher_.start();
}

}  // namespace plx::settings_accessor
