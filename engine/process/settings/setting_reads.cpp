// Reads of the process's settings module (see setting_reads.h).
#include "engine/process/settings/setting_reads.h"

#include <exception>
#include <memory>

#include "framework/settings/src/property/settings.h"

namespace plx::mervik {

std::shared_ptr<settings::ISettingsModule> AcquireSettingsModuleOrNone() {
  try {
    return settings::AcquireSettingsModule();
  } catch (const std::exception&) {
    // A process without its settings module reads nothing.
    return nullptr;
  }
}

namespace {

template <class T, class Read>
std::optional<T> ReadSetting(Read read) {
  try {
    const std::shared_ptr<settings::ISettingsModule> module = AcquireSettingsModuleOrNone();
    T value{};
    if (!module || read(*module, &value) != 0) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<bool> ReadBoolSetting(const wchar_t* path) {
  return ReadSetting<bool>([path](settings::ISettings& s, bool* value) { return s.GetPropertyOrDefaultBool(path, value); });
}

std::optional<std::int32_t> ReadInt32Setting(const wchar_t* path) {
  return ReadSetting<std::int32_t>(
      [path](settings::ISettings& s, std::int32_t* value) { return s.GetPropertyOrDefaultInt32(path, value); });
}

std::optional<std::wstring> ReadStringSetting(const wchar_t* path) {
  return ReadSetting<std::wstring>(
      [path](settings::ISettings& s, std::wstring* value) { return s.GetPropertyOrDefaultString(path, value); });
}

}  // namespace plx::mervik
