// The settings merge of an update: the new default settings merged into a work copy of the user's settings
// INI (rebuilt from the registry once the settings live there), then written into the registry. The user's
// settings file itself is only ever written by the first-time copy of the defaults.
#include <cstdio>
#include <string>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "engine/exports/custom_actions.h"
#include "engine/exports/settings_merge.h"
#include "packages/setup_state/installed_folders.h"
#include "settings/product_paths/product_paths.h"
#include "settings/store_paths/settings_ini_name.h"

namespace plx::mervik::exports {

namespace {

std::wstring SettingsKey() { return ProductRegistrySubkey() + L"\\properties\\settings"; }

// Fills the work file; false when there is nothing to merge into the registry.
bool MergeIntoWorkFile(const std::wstring& setup_folder, std::uint32_t setup_version, const std::wstring& settings,
                       const std::wstring& work) {
  const std::wstring old_defaults_path = files::combine_path(setup_folder, L"settings.ori");
  wchar_t name[32] = {};
  std::swprintf(name, 32, L"settings-%x.ori", setup_version);
  const std::wstring new_defaults_path = files::combine_path(setup_folder, name);

  ini::ini_file work_ini;
  ValueTypes types;
  if (files::file_exists(settings + L".obsolete")) {
    if (!ReadRegistrySettings(SettingsKey(), work_ini, types) || !work_ini.save(work)) return false;
  } else if (!files::file_exists(settings)) {
    files::copy_file(new_defaults_path, settings, true, 10);
    return false;
  } else if (!files::copy_file(settings, work, true, 3)) {
    return false;
  }
  ini::ini_file old_defaults, new_defaults;
  if (!work_ini.load(work) || !old_defaults.load(old_defaults_path) || !new_defaults.load(new_defaults_path)) {
    return false;
  }
  MergeDefaults(old_defaults, new_defaults, work_ini);
  if (!work_ini.save(work)) return false;
  WriteRegistrySettings(SettingsKey(), work_ini, types);
  return true;
}

}  // namespace

void WINAPI AcsMergeDoradIni(HWND, HINSTANCE, LPSTR, int) {
  std::wstring data_folder, setup_folder;
  std::int32_t setup_version = 0;
  if (!FindInstalledProductFolders(nullptr, &data_folder, &setup_folder, nullptr, nullptr, &setup_version)) return;
  const std::wstring settings = files::combine_path(data_folder, GetSettingsIniName());
  const std::wstring work = settings + L".tmp";
  MergeIntoWorkFile(setup_folder, static_cast<std::uint32_t>(setup_version), settings, work);
  if (files::file_exists(work)) files::delete_file(work, 1);
}

}  // namespace plx::mervik::exports
