#include "settings/product_paths/product_paths.h"

#include <fmt/xchar.h>

#include "base/environment/os_version.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/processes/processes.h"
#include "platform/security/security.h"
#include "products/identity/this_product.h"
#include "system/registry/registry_functions.h"

namespace {

using plx::branding::Brand;
using plx::branding::Product;

std::wstring joined(std::wstring base, std::initializer_list<std::wstring_view> parts) {
  for (const std::wstring_view part : parts) plx::files::AppendPathPart(base, part);
  return base;
}

// The string value from HKEY_LOCAL_MACHINE\subkey, asked without a view flag, then in the 64-bit and the
// 32-bit view.
bool read_in_any_view(const std::wstring& subkey, const wchar_t* name, std::wstring& value) {
  for (const REGSAM view : {REGSAM{0}, REGSAM{KEY_WOW64_64KEY}, REGSAM{KEY_WOW64_32KEY}}) {
    if (plx::registry::get_string(HKEY_LOCAL_MACHINE, subkey.c_str(), name, value, view)) return true;
  }
  return false;
}

bool token_elevated() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token)) {
    const DWORD code = GetLastError();
    if (code != ERROR_NO_TOKEN) {
      throw plx::exceptions::error(static_cast<int>(code), "Unable to open current thread token!");
    }
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token)) {
      throw plx::exceptions::error(static_cast<int>(GetLastError()), "Unable to open default process token!");
    }
  }
  TOKEN_ELEVATION elevation{};
  DWORD length = 0;
  const bool asked = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &length);
  CloseHandle(token);
  return asked && elevation.TokenIsElevated != 0;
}

}  // namespace

const std::wstring& ProductRegistryRoot() {
  static const std::wstring root = L"SOFTWARE\\" + plx::branding::GetThisProduct().company_name;
  return root;
}

std::wstring ProductRegistryName(Brand brand, Product product) {
  const auto any = [](Brand) { return true; };
  const auto one_of = [brand](std::initializer_list<Brand> brands) {
    return std::find(brands.begin(), brands.end(), brand) != brands.end();
  };
  switch (product) {
    case Product::av: return plx::branding::GetThisShortProductName();
    case Product::vpn:
      if (brand == Brand::dorad) return L"Vantrel";
      if (brand == Brand::xal) return L"Selvon";
      if (brand == Brand::brenna) return L"Zeq! Pro VPN";
      if (one_of({Brand::yelda, Brand::tolvar})) return L"VPN";
      return {};
    case Product::zolt:
      if (one_of({Brand::dorad, Brand::xal})) return L"Trimso";
      if (brand == Brand::yelda) return L"Cleanup";
      if (brand == Brand::tolvar) return L"Utilities";
      return {};
    case Product::zgux: return any(brand) ? L"Ambrel" : L"";
    case Product::zwex: return L"Brixel";
    case Product::znolt:
      if (one_of({Brand::dorad, Brand::xal})) return L"Trazon";
      if (brand == Brand::pelmor) return L"Lirra";
      return {};
    case Product::zyrd: return L"Fennic";
    case Product::lumic: return L"Lumic";
    case Product::zdwc:
    case Product::zwl: return L"Dustwell";
    case Product::suite: return L"Suite";
    case Product::family: return L"Family";
    default: return {};
  }
}

std::wstring ProductRegistrySubkeyFor(const std::wstring& product_id, const std::wstring& /*module_id*/) {
  const auto [product, brand] = plx::branding::ParseProductId(product_id);
  const std::wstring company = plx::branding::BrandToCompanyName(brand);
  // The installed-products framework keeps its own key.
  if (product == Product::lumic) return L"SYSTEM\\Software\\" + company + L"\\Lumic";
  const std::wstring name = ProductRegistryName(brand, product);
  if (company.empty() || name.empty()) {
    throw plx::exceptions::fatal(192, plx::strings::ToUtf8(fmt::format(
                                          L"Unable to determine registry subkey for product '{}'!", product_id))
                                          .c_str());
  }
  return L"SOFTWARE\\" + company + L"\\" + name;
}

std::wstring ProductRegistrySubkeyFor(const std::wstring& product_id) { return ProductRegistrySubkeyFor(product_id, L""); }

const std::wstring& ProductRegistrySubkey() {
  static const std::wstring subkey = ProductRegistrySubkeyFor(plx::branding::GetThisProduct().product_id,
                                                              plx::branding::GetThisProduct().module_id);
  return subkey;
}

const std::wstring& ProductPropertiesSubkey() {
  static const std::wstring subkey = ProductRegistrySubkey() + L"\\properties";
  return subkey;
}

const std::wstring& ProductPersistentStorageName() {
  static const std::wstring name = plx::branding::GetThisProduct().capitalised_prefix + L"PersistentStorage";
  return name;
}

plx::registry::key<> OpenProductKey(bool per_user, const std::wstring& path, REGSAM access) {
  plx::registry::key_path where(per_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path);
  where.flags = access;
  return plx::registry::key<>(plx::registry::key_vessel(where).open_handle(), true);
}

plx::registry::key<> OpenProductRegistryKey() {
  return OpenProductKey(false, ProductRegistrySubkey(), KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_WOW64_64KEY);
}

std::wstring CompanyDataFolder() {
  return joined(plx::files::get_known_folder_path(FOLDERID_ProgramData), {plx::branding::GetThisProduct().company_name});
}

namespace {

// The product's folder in the common application data, not cached.
std::wstring common_data_folder() { return joined(CompanyDataFolder(), {plx::branding::GetThisShortProductName()}); }

}  // namespace

std::wstring ProductDataFolderFor(const std::wstring& product_id, const std::wstring& /*module_id*/) {
  const auto [product, brand] = plx::branding::ParseProductId(product_id);
  const auto& self = plx::branding::GetThisProduct();
  if (product == Product::zdwc || product == Product::zwl) {
    if (token_elevated()) {
      return joined(plx::files::get_parent_directory(plx::files::get_module_path(nullptr)), {L"Data"});
    }
    return joined(plx::files::get_known_folder_path(FOLDERID_RoamingAppData),
                  {ProductRegistryName(brand, product), L"Data"});
  }
  if (product != Product::lumic) {
    std::wstring folder;
    if (read_in_any_view(ProductRegistrySubkeyFor(product_id, self.module_id), L"DataFolder", folder)) return folder;
  }
  return common_data_folder();
}

const std::wstring& ProductCommonDataFolder() {
  static const std::wstring folder = common_data_folder();
  return folder;
}

const std::wstring& ProductLogFolder() {
  static const std::wstring folder = joined(ProductCommonDataFolder(), {L"Logs"});
  return folder;
}

const std::wstring& ProductDataFolder() {
  static const std::wstring folder =
      ProductDataFolderFor(plx::branding::GetThisProduct().product_id, plx::branding::GetThisProduct().module_id);
  return folder;
}

const std::wstring& PersistentDataFolder() {
  static const std::wstring folder =
      joined(CompanyDataFolder(), {L"Persistent Data", plx::branding::GetThisShortProductName()});
  return folder;
}

const std::wstring& ProductProgramFolder() {
  static const std::wstring folder = [] {
    const auto& self = plx::branding::GetThisProduct();
    std::wstring found;
    if (self.lumic_enabled ||
        !read_in_any_view(ProductRegistrySubkeyFor(self.product_id, self.module_id), L"ProgramFolder", found)) {
      throw plx::exceptions::error(
          192, plx::strings::ToUtf8(fmt::format(L"Unable to determine program folder of product '{}'!", self.product_id))
                   .c_str());
    }
    return found;
  }();
  return folder;
}

const std::wstring& ProductX86ProgramFolder() {
  static const std::wstring folder = plx::environment::os_version::is_native_x64()
                                         ? joined(ProductProgramFolder(), {L"x86"})
                                         : ProductProgramFolder();
  return folder;
}

std::wstring ProductLocalAppDataFolder() {
  return plx::files::get_known_folder_path(FOLDERID_LocalAppData) + L"\\" +
         plx::branding::GetThisProduct().company_name + L"\\" + plx::branding::GetThisShortProductName();
}

std::wstring ProductRelativeFolder() {
  return plx::branding::GetThisProduct().company_name + L"\\" + plx::branding::GetThisShortProductName();
}

std::wstring ProductSettingsLocation() {
  static const bool in_registry = [] {
    DWORD use = 0;
    return plx::registry::get_dword(HKEY_LOCAL_MACHINE, ProductPropertiesSubkey().c_str(), L"UseRegistry", use) &&
           use != 0;
  }();
  return in_registry ? L"HKEY_LOCAL_MACHINE\\" + ProductPropertiesSubkey() : ProductDataFolder();
}

plx::registry::key_path UsersKeyPath(const std::wstring& path) {
  plx::registry::key_path where(HKEY_USERS, path);
  where.options = REG_OPTION_NON_VOLATILE;
  return where;
}
