#include "telemetry/client/client_settings.h"

#include <exception>
#include <memory>
#include <mutex>

namespace plx::tolbin_client {

namespace {

std::mutex& override_lock() {
  static std::mutex lock;
  return lock;
}

settings::ISettings*& override_settings() {
  static settings::ISettings* installed = nullptr;
  return installed;
}

template <class T, class Reader>
std::optional<T> Read(Reader read) {
  try {
    std::shared_ptr<settings::ISettingsModule> module;
    settings::ISettings* source = nullptr;
    {
      const std::lock_guard<std::mutex> guard(override_lock());
      source = override_settings();
    }
    if (!source) {
      module = settings::AcquireSettingsModule();
      source = module.get();
    }
    T value{};
    if (!source || read(*source, &value) != 0) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    // A process without its settings module reads nothing.
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::wstring> ReadTextSetting(const settings::PropertyPath& path) {
  return Read<std::wstring>(
      [&](settings::ISettings& s, std::wstring* value) { return s.GetPropertyOrDefaultString(path, value); });
}

std::optional<bool> ReadBoolSetting(const settings::PropertyPath& path) {
  return Read<bool>([&](settings::ISettings& s, bool* value) { return s.GetPropertyOrDefaultBool(path, value); });
}

std::unique_ptr<settings::CachedProperty<std::int32_t>> MakeCachedInt32Setting(const settings::PropertyPath& path,
                                                                               std::int32_t default_value) {
  try {
    settings::ISettings* source = nullptr;
    {
      const std::lock_guard<std::mutex> guard(override_lock());
      source = override_settings();
    }
    if (source) return std::make_unique<settings::CachedProperty<std::int32_t>>(path, default_value, *source);
    std::shared_ptr<settings::ISettingsModule> module = settings::AcquireSettingsModule();
    if (!module) return nullptr;
    return std::make_unique<settings::CachedProperty<std::int32_t>>(path, default_value, *module, module);
  } catch (const std::exception&) {
    return nullptr;
  }
}

void SetClientSettingsForTesting(settings::ISettings* settings) {
  const std::lock_guard<std::mutex> guard(override_lock());
  override_settings() = settings;
}

}  // namespace plx::tolbin_client
