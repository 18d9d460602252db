#include "packages/setup_state/installed_folders.h"

#include <vector>

#include "base/files/paths/path_names.h"
#include "framework/exceptions/exceptions.h"
#include "platform/registry/registry.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

struct location {
  std::wstring subkey;
  const wchar_t* program_value;
  const wchar_t* data_value;  // null: the location records no data folder
};

std::wstring own_or_antivirus_subkey() {
  try {
    return ProductRegistrySubkey();
  } catch (const plx::exceptions::detail::base&) {
    // A product without a key of its own is installed by, and recorded with, its brand's antivirus.
    return ProductRegistrySubkeyFor(plx::branding::GetThisProduct().brand_id + L"-av");
  }
}

std::vector<location> candidate_locations() {
  std::vector<location> locations;
  try {
    locations.push_back({own_or_antivirus_subkey(), L"ProgramFolder", L"DataFolder"});
  } catch (const plx::exceptions::detail::base&) {
  }
  if (plx::branding::GetThisBrand() == plx::branding::Brand::dorad) {
    locations.push_back({L"Software\\Terrow Software\\Dorad", L"ProgramFolder", L"DataFolder"});
    locations.push_back({L"Software\\Terrow Software\\Dorad\\5.0", L"ProgramFolder", L"DataFolder"});
    locations.push_back({L"Software\\Terrow Software\\Dorad\\4.0", L"Dorad4ProgramFolder", nullptr});
  }
  return locations;
}

bool read_location(const location& where, REGSAM view, InstalledProductFolders& found) {
  const wchar_t* key = where.subkey.c_str();
  InstalledProductFolders read;
  if (!plx::registry::get_string(HKEY_LOCAL_MACHINE, key, where.program_value, read.program_folder, view)) {
    return false;
  }
  if (where.data_value &&
      !plx::registry::get_string(HKEY_LOCAL_MACHINE, key, where.data_value, read.data_folder, view)) {
    return false;
  }
  if (!plx::registry::get_string(HKEY_LOCAL_MACHINE, key, L"SetupFolder", read.setup_folder, view)) {
    read.setup_folder = plx::files::combine_path(read.program_folder, L"setup");
  }
  if (!plx::registry::get_string(HKEY_LOCAL_MACHINE, key, L"HXBProgramFolder", read.hxb_program_folder, view)) {
    read.hxb_program_folder.clear();
  }
  if (!plx::registry::get_string(HKEY_LOCAL_MACHINE, key, L"Version", read.version, view)) read.version.clear();
  DWORD setup_version = 0;
  read.setup_version = plx::registry::get_dword(HKEY_LOCAL_MACHINE, key, L"SetupVersion", setup_version, view)
                           ? static_cast<std::int32_t>(setup_version)
                           : -1;
  found = std::move(read);
  return true;
}

}  // namespace

bool FindInstalledProductFolders(InstalledProductFolders& found) {
  const std::vector<location> locations = candidate_locations();
  for (const REGSAM view : {REGSAM{0}, REGSAM{KEY_WOW64_64KEY}}) {
    for (const location& where : locations) {
      if (read_location(where, view, found)) return true;
    }
  }
  return false;
}

bool FindInstalledProductFolders(std::wstring* program_folder, std::wstring* data_folder, std::wstring* setup_folder,
                                 std::wstring* hxb_program_folder, std::wstring* version,
                                 std::int32_t* setup_version) {
  InstalledProductFolders found;
  if (!FindInstalledProductFolders(found)) return false;
  if (program_folder) *program_folder = found.program_folder;
  if (data_folder) *data_folder = found.data_folder;
  if (setup_folder) *setup_folder = found.setup_folder;
  if (hxb_program_folder) *hxb_program_folder = found.hxb_program_folder;
  if (version) *version = found.version;
  if (setup_version) *setup_version = found.setup_version;
  return true;
}

}  // namespace plx::mervik
