// A cached property: the value of one settings path, read once and kept, and read again whenever the
// settings it was made over report a change of exactly that path (compared as text). A read that fails keeps
// the default. Only 32-bit integers are cached so far.
//
// Threading: Get from any thread, under the property's own lock; the reload runs on the settings' change
// notification threads. Destroying the property ends its registration before its members go.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/settings/src/property/settings.h"

namespace plx::settings {

template <class T>
class CachedProperty {
 public:
  // Over `source`, which must outlive the property; `keep_alive` is held as long as the property lives.
  CachedProperty(PropertyPath path, T default_value, ISettings& source, std::shared_ptr<void> keep_alive = nullptr);
  // Over the process's settings module.
  CachedProperty(PropertyPath path, T default_value);
  ~CachedProperty();
  CachedProperty(const CachedProperty&) = delete;
  CachedProperty& operator=(const CachedProperty&) = delete;

  T Get() const;
  const PropertyPath& Path() const { return path_; }

 private:
  CachedProperty(PropertyPath path, T default_value, std::shared_ptr<ISettingsModule> module);
  void Load();

  const PropertyPath path_;
  const T default_;
  std::shared_ptr<void> keep_alive_;
  ISettings& source_;
  mutable std::mutex lock_;
  T value_;
  PropertyChangedConnection connection_;
};

extern template class CachedProperty<std::int32_t>;

}  // namespace plx::settings
