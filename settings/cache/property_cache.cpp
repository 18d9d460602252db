/*
 * Turns each path into its normalised text and uses that as the key of one hash map. Put, Clear
 * and Size lock for themselves and must not be called while the caller holds Lock(), as the mutex
 * is not recursive.
 */
#include "settings/cache/property_cache.h"

#include <mutex>

namespace plx::settings {

PropertyCache::PropertyCache(Normalizer normalizer) : normalize_(std::move(normalizer)), entries_(8) {
  entries_.max_load_factor(1.0f);
}

std::optional<PropertyCache::Entry> PropertyCache::Find(const settings_lite::PropertyPath& path) const {
  // The normaliser runs here, and in Erase, under the caller's lock, so it must not take that lock
  // itself.
  const auto found = entries_.find(key_of(path));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void PropertyCache::Put(const settings_lite::PropertyPath& path, std::optional<settings_lite::Value> value,
                        ValueOrigin origin) {
  // Built before locking, which keeps the normaliser's work outside the exclusive section.
  std::wstring key = key_of(path);
  const std::unique_lock<std::shared_mutex> guard(lock_);
  Entry& entry = entries_[std::move(key)];
  entry.value = std::move(value);
  entry.origin = origin;
}

void PropertyCache::Erase(const settings_lite::PropertyPath& path) {
  const std::wstring key = key_of(path);
  if (!path.Key().empty()) {
    entries_.erase(key);
    return;
  }
  // "pxcfg://settings" covers "pxcfg://settings/..." but not "pxcfg://settings2/...".
  std::erase_if(entries_, [&key](const auto& entry) {
    const std::wstring_view text = entry.first;
    // The length test comes first: it keeps substr and the later text[key.size()] within the
    // string.
    if (text.size() < key.size() || !SameTextNoCase(text.substr(0, key.size()), key)) return false;
    return text.size() == key.size() || text[key.size()] == L'/';
  });
}

void PropertyCache::Clear() {
  const std::unique_lock<std::shared_mutex> guard(lock_);
  entries_.clear();
}

std::size_t PropertyCache::Size() const {
  const std::shared_lock<std::shared_mutex> guard(lock_);
  return entries_.size();
}

}  // namespace plx::settings
