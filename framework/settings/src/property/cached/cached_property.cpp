#include "framework/settings/src/property/cached/cached_property.h"

#include <utility>

namespace plx::settings {

namespace {

std::int32_t Read(ISettings& source, const PropertyPath& path, std::int32_t* value) {
  return source.GetPropertyOrDefaultInt32(path, value);
}

}  // namespace

template <class T>
CachedProperty<T>::CachedProperty(PropertyPath path, T default_value, ISettings& source,
                                  std::shared_ptr<void> keep_alive)
    : path_(std::move(path)), default_(default_value), keep_alive_(std::move(keep_alive)), source_(source),
      value_(default_value) {
  connection_ = source_.RegisterPropertyChanged(path_, [this](const std::wstring& changed) {
    if (changed == path_.Text()) Load();
  });
  Load();
}

template <class T>
CachedProperty<T>::CachedProperty(PropertyPath path, T default_value)
    : CachedProperty(std::move(path), default_value, AcquireSettingsModule()) {}

template <class T>
CachedProperty<T>::CachedProperty(PropertyPath path, T default_value, std::shared_ptr<ISettingsModule> module)
    : CachedProperty(std::move(path), default_value, *module, module) {}

template <class T>
CachedProperty<T>::~CachedProperty() {
  // Its release returns once the handler is not running, so `this` is not used after it.
  connection_.reset();
}

template <class T>
T CachedProperty<T>::Get() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return value_;
}

template <class T>
void CachedProperty<T>::Load() {
  const std::lock_guard<std::mutex> guard(lock_);
  T value = default_;
  if (Read(source_, path_, &value) != 0) value = default_;
  value_ = value;
}

template class CachedProperty<std::int32_t>;

}  // namespace plx::settings
