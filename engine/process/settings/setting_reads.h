// One read of the process's settings module (property paths "pxcfg://settings/..."): the value, or nothing
// when the module is missing or the property cannot be read, so that callers keep what they held.
//
// Threading: any thread; each read acquires the module through a fresh reference.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plx::settings {
class ISettingsModule;
}  // namespace plx::settings

namespace plx::mervik {

// The process's settings module; empty when the process has none.
std::shared_ptr<settings::ISettingsModule> AcquireSettingsModuleOrNone();

std::optional<bool> ReadBoolSetting(const wchar_t* path);
std::optional<std::int32_t> ReadInt32Setting(const wchar_t* path);
std::optional<std::wstring> ReadStringSetting(const wchar_t* path);

}  // namespace plx::mervik
