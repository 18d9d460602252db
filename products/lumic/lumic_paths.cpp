#include "products/lumic/lumic_paths.h"

#include "base/environment/environment.h"
#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "framework/exceptions/exceptions.h"
#include "platform/objects/handles.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/machine/system_info/system_info.h"
#include "products/identity/this_product.h"
#include "system/registry/key.h"

namespace plx::lumic {

namespace {

using branding::Brand;

Brand or_this_brand(Brand brand) { return brand == Brand::unknown ? branding::GetThisBrand() : brand; }

std::wstring company(Brand brand) { return branding::BrandToCompanyName(or_this_brand(brand)); }

bool is_wow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::wstring program_data() { return files::get_known_folder_path(FOLDERID_ProgramData); }

// The override, or the default when it cannot be read for any reason.
std::wstring overridden(Brand brand, const wchar_t* value_name, std::wstring fallback) {
  try {
    return registry::key_vessel(registry::key_path(HKEY_LOCAL_MACHINE, get_lumic_registry_key_path(brand)))
        .query_string(value_name);
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

std::wstring company_of(const std::wstring& id) {
  return branding::BrandToCompanyName(branding::BrandFromProductId(id));
}

std::wstring native_program_files() {
  return environment::get_environment_variable(is_wow64() ? L"ProgramW6432" : L"ProgramFiles");
}

std::wstring native_common_files() {
  return environment::get_environment_variable(is_wow64() ? L"CommonProgramW6432" : L"CommonProgramFiles");
}

std::wstring get_lumic_registry_key_path(Brand brand) { return L"SYSTEM\\Software\\" + company(brand) + L"\\Lumic"; }

std::wstring get_lumic_data_root(Brand brand) {
  return overridden(brand, L"OverrideDataFolder",
                    files::CombinePath(files::CombinePath(program_data(), company(brand)), L"Lumic"));
}

std::wstring get_lumic_program_root(Brand brand) {
  return overridden(brand, L"OverrideProgramFolder", files::CombinePath(get_company_common_files_dir(brand), L"Lumic"));
}

std::wstring get_product_lumic_ini_path(const std::wstring& id) {
  return files::CombinePath(files::CombinePath(get_lumic_data_root(branding::BrandFromProductId(id)), id),
                            L"lumic.ini");
}

std::wstring get_product_lumic_common_files_dir(const std::wstring& id) {
  if (id.empty()) throw exceptions::error("Empty product id for get_product_lumic_common_files_dir.");
  return files::CombinePath(get_lumic_program_root(branding::BrandFromProductId(id)), id);
}

std::wstring get_product_info_path(const std::wstring& id) {
  const std::wstring common = get_product_lumic_common_files_dir(id);
  const std::wstring running = files::CombinePath(files::CombinePath(common, L"running"), L"product-info.xml");
  return files::file_exists(running) ? running : files::CombinePath(common, L"product-info.xml");
}

std::wstring get_company_program_data_dir() { return files::CombinePath(program_data(), company(Brand::unknown)); }

std::wstring get_company_common_files_dir(Brand brand) {
  return files::CombinePath(native_common_files(), company(brand));
}

}  // namespace plx::lumic
