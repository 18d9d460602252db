// The registry store of a settings location that moves the location's INI file into the registry once: on
// construction, in a process of the product's services (a service account), an existing INI file is merged
// into the registry and renamed to its obsolete file (its path followed by ".obsolete"). An INI file that
// comes back beside its obsolete file is merged again, its values copied into the obsolete file's existing
// sections, and deleted. Afterwards the accessor is a registry accessor on its hive and key.
//
// A failure of the move (a plx::exceptions::error) is logged; the accessor then serves the registry and the
// INI file stays where the failure left it, so the next construction tries again.
//
// Threading: as RegistryAccessor; the constructor runs on the creating thread and takes no lock of its own.
#pragma once

#include <string>

#include "settings/registry_store/registry_accessor.h"

namespace plx::projects::settings_av {

class RegFromIniAccessor : public settings_accessor::RegistryAccessor {
 public:
  RegFromIniAccessor(HKEY hive, const std::wstring& key, const std::wstring& iniPath);
};

// Copies the values of `iniPath` into the sections of `obsoletePath` that it has already, then saves it;
// nothing changes when either file does not load.
void MergeIniIntoObsoleteFile(const std::wstring& iniPath, const std::wstring& obsoletePath);

// The registry name of the store in `iniPath`: its stem, "settings" for the main brand's settings file.
std::wstring RegistryStoreName(const std::wstring& iniPath);

}  // namespace plx::projects::settings_av
