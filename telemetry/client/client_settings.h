// The settings the telemetry client reads: through the process's settings module, or through the settings
// object a test installs in its place.
//
// Threading: any thread. The installed object is read under a lock and must outlive its installation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/settings/src/property/cached/cached_property.h"
#include "framework/settings/src/property/settings.h"

namespace plx::tolbin_client {

// The value of a text or boolean property; none when it cannot be read (no settings module included).
std::optional<std::wstring> ReadTextSetting(const settings::PropertyPath& path);
std::optional<bool> ReadBoolSetting(const settings::PropertyPath& path);

// A cached 32-bit integer over the same settings (the installed object must outlive it); empty when there
// are none.
std::unique_ptr<settings::CachedProperty<std::int32_t>> MakeCachedInt32Setting(const settings::PropertyPath& path,
                                                                               std::int32_t default_value);

// Test hook: reads go to `settings` until it is replaced; null returns them to the process's module.
void SetClientSettingsForTesting(settings::ISettings* settings);

}  // namespace plx::tolbin_client
