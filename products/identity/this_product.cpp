#include "products/identity/this_product.h"

#include "base/module_identity/version_resource.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/registry/registry.h"
#include "system/registry/registry_functions.h"

namespace plx::branding {

namespace {

HMODULE own_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&own_module), &module);
  return module;
}

std::wstring lookup_or_throw(HMODULE module, std::wstring_view key, bool missing_allowed) {
  auto result = module_identity::FindVersionResourceString(module, key, missing_allowed);
  if (!result.success) throw exceptions::error(result.text);
  return result.text;
}

// Programs of the product family export the unload hook; their "ModuleId" names the suite module that runs.
std::wstring find_module_id(HMODULE own, HMODULE main_program) {
  if (main_program && GetProcAddress(main_program, "on_dorad_dll_unload")) {
    std::wstring id = lookup_or_throw(main_program, L"ModuleId", true);
    if (!id.empty()) return id;
  }
  return lookup_or_throw(own, L"ModuleId", true);
}

// Other types, a missing key or value all read as "not enabled".
bool read_lumic_enabled(const std::wstring& short_company_name) {
  const std::wstring subkey = short_company_name + L"PersistentStorage";
  DWORD value = 0;
  return registry::get_dword(HKEY_CLASSES_ROOT, subkey.c_str(), L"LumicEnabled", value) && value != 0;
}

}  // namespace

namespace detail {

ThisProductInfo build_product_info(HMODULE own, HMODULE main_program) {
  ThisProductInfo info;
  std::wstring module_id = find_module_id(own, main_program);
  info.product_id = lookup_or_throw(own, L"ProductId", false);
  const auto [product, brand] = ParseProductId(info.product_id);
  info.product = product;
  info.brand = brand;
  if (product == Product::suite) info.module_id = std::move(module_id);
  info.prefix = BrandToPrefix(brand);
  const brand_names& names = BrandNames(brand);
  info.brand_id = names.brand_id;
  info.capitalised_prefix = names.capitalised_prefix;
  info.company_name = names.company_name;
  info.short_company_name = names.short_company_name;
  info.long_company_name = names.long_company_name;
  info.lumic_enabled = brand == Brand::yelda || brand == Brand::tolvar || product == Product::suite ||
                       read_lumic_enabled(info.short_company_name);
  return info;
}

}  // namespace detail

const ThisProductInfo& GetThisProduct() {
  static const ThisProductInfo info = detail::build_product_info(own_module(), GetModuleHandleW(nullptr));
  return info;
}

Brand GetThisBrand() { return GetThisProduct().brand; }

Product GetThisLegacyProduct() {
  const Product product = GetThisProduct().product;
  if (product == Product::unknown) {
    throw exceptions::fatal(ERROR_EXE_MARKED_INVALID,
                            "Unable to determine legacy product enumeration from product identifier!");
  }
  return product;
}

bool IsThisDoradSuite() { return GetThisLegacyProduct() == Product::suite && GetThisBrand() == Brand::dorad; }

int GetThisBrandDriverSlot() {
  switch (GetThisBrand()) {
    case Brand::dorad: return 0;
    case Brand::xal: return 1;
    case Brand::tolvar: return 2;
    case Brand::yelda: return 3;
    default: return 4;
  }
}

Brand BrandFromProductId(std::wstring_view id) {
  const Brand brand = id.empty() ? Brand::unknown : BrandFromProductIdPrefix(id);
  return brand == Brand::unknown ? GetThisBrand() : brand;
}

const std::wstring& GetThisDefinitionsProductId() {
  static const std::wstring id = GetThisProduct().brand_id + L"-av-vps";
  return id;
}

}  // namespace plx::branding
