#include "remote/kyrn/paths/paths.h"

#include <mutex>
#include <vector>

#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "framework/settings/src/property/settings.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/brands.h"
#include "remote/kyrn/branding/branding_lib.h"
#include "remote/kyrn/paths/branding_hosts.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_instances.h"
#include "system/registry/registry_functions.h"

namespace plx::kyrn {

namespace {

constexpr const wchar_t* k_suite_id = L"dorad-suite";
constexpr const wchar_t* k_branding_data = L"brandingdata";

std::wstring Join(std::wstring_view base, std::wstring_view part) { return files::CombinePath(base, part); }

std::vector<std::wstring> SplitAtHyphens(const std::wstring& id) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (std::size_t hyphen = id.find(L'-'); hyphen != std::wstring::npos; hyphen = id.find(L'-', start)) {
    parts.push_back(id.substr(start, hyphen - start));
    start = hyphen + 1;
  }
  parts.push_back(id.substr(start));
  return parts;
}

[[noreturn]] void NotInstalled(const std::wstring& id) {
  throw plx::exceptions::error(plx::exceptions::error_formatted, 1168, L"Product {} is not installed", id);
}

HMODULE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

}  // namespace

std::wstring PathsImpl::InstallDir(const std::wstring& id) { return Instances().GetLumic().GetProductInstallDir(id); }

std::wstring PathsImpl::DataDir(const std::wstring& id) { return Instances().GetLumic().GetProductDataDir(id, false, 0); }

std::wstring PathsImpl::GetInstallBrandingDataFolder(const std::wstring& id) {
  return Folder(install_folders_, id, &PathsImpl::InstallDir);
}

std::wstring PathsImpl::GetProductBrandingDataFolder(const std::wstring& id) {
  return Folder(product_folders_, id, &PathsImpl::DataDir);
}

std::wstring PathsImpl::Folder(std::map<std::wstring, std::wstring>& cache, const std::wstring& id, BaseFolder base) {
  {
    const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
    const auto found = cache.find(id);
    if (found != cache.end()) return found->second;
  }
  std::wstring folder = ComputeFolder(id, base);
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  cache[id] = folder;
  return folder;
}

std::wstring PathsImpl::ComputeFolder(const std::wstring& id, BaseFolder base) {
  const std::vector<std::wstring> parts = SplitAtHyphens(id);
  if (parts.size() != 2) {
    throw plx::exceptions::error(plx::exceptions::error_formatted, 87, L"Invalid product ID passed: {}", id);
  }
  const std::wstring& brand_word = parts[0];
  const std::wstring& product_word = parts[1];
  ILumic& lumic = Instances().GetLumic();
  if (lumic.IsProductInstalled(id)) {
    const std::wstring folder = Join((this->*base)(id), k_branding_data);
    return platform::iequals(id, k_suite_id) ? folder : Join(folder, product_word);
  }
  // Not installed on its own: the product may live inside its brand's suite.
  const std::wstring suite = brand_word + L"-suite";
  if (platform::iequals(product_word, L"suite") || !lumic.IsProductInstalled(suite)) NotInstalled(id);
  const branding::Brand brand = branding::BrandFromString(brand_word);
  const branding::Product code = branding::ProductFromModuleName(product_word);
  const std::wstring suite_folder = Join((this->*base)(suite), k_branding_data);
  using branding::Product;
  if (brand == branding::Brand::dorad) {
    if (code == Product::av || code == Product::vpn || code == Product::zolt_legacy || code == Product::zolt ||
        code == Product::zwex) {
      return suite_folder;
    }
    NotInstalled(id);
  }
  if (brand == branding::Brand::tolvar) {
    if (code == Product::av) return Join(suite_folder, L"suite");
    if (code == Product::family) return Join(suite_folder, product_word);
    if (code == Product::vpn) {
      if (lumic.IsVpnStandaloneGroupInstalled(suite)) return Join(suite_folder, product_word);
      if (lumic.IsVpnSuiteGroupInstalled(suite) || lumic.IsVpnBundleGroupInstalled(suite)) {
        return Join(suite_folder, L"suite");
      }
    }
    NotInstalled(id);
  }
  throw plx::exceptions::error(plx::exceptions::error_formatted, 50, L"Suite on brand {} is not supported yet",
                               brand_word);
}

std::wstring PathsImpl::GetBrandingServerUrl() {
  {
    const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
    if (server_) return *server_;
  }
  const branding::Brand brand = Instances().GetBrandingLib().GetBrand();
  settings::ISettings& settings = Instances().GetSettings();
  std::wstring environment;
  const std::wstring key = L"SOFTWARE\\" + branding::BrandToCompanyName(brand);
  if (!registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), L"BrandingEnvironment", environment)) {
    environment = settings.GetPropertyOrDefaultString(L"pxdef://config/KYRN/BrandingEnvironment", std::wstring());
  }
  const std::optional<std::wstring> host = BrandingHost(brand);
  if (!host) throw exceptions::KyrnError(50, "branding url not configured for the given brand");
  const std::wstring address = *host + (environment.empty() ? std::wstring(L"/PROD") : L"/" + environment);
  std::wstring server = settings.GetPropertyOrDefaultString(L"pxdef://config/KYRN/BrandingServer", address);
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  server_ = server;
  return server;
}

std::wstring PathsImpl::GetGuiResourcesFolder() {
  return Join(files::get_parent_directory(files::get_module_path(OwnModule())), L"gui_resources");
}

void PathsImpl::ClearCaches() {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  install_folders_.clear();
  product_folders_.clear();
}

bool InternalSettingsImpl::IsSuite() {
  return platform::iequals(Instances().GetBrandingLib().GetThisProductId(), k_suite_id);
}

}  // namespace plx::kyrn
