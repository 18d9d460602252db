#include "products/detection/detection_tests.h"

#include <vector>

#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "products/identity/this_product.h"
#include "products/lumic/product_records.h"
#include "system/registry/key.h"
#include "system/registry/registry_functions.h"

namespace plx::framework::product_installed::detail {

namespace {

bool value_in(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) {
  std::vector<BYTE> bytes;
  return registry::query_raw(root, key.c_str(), name.c_str(), bytes, nullptr, view);
}

bool key_in(HKEY root, const std::wstring& path, REGSAM view) {
  registry::key_path described(root, path);
  described.flags = view;
  return registry::key_vessel(described).exists();
}

}  // namespace

bool registered(const std::wstring& id) { return lumic::is_product_installed(id); }

bool suite_group(const std::wstring& suite, const std::wstring& group) {
  return registered(suite) && lumic::is_product_group_installed(suite, group);
}

bool in_packages(const std::wstring& suite, const std::wstring& code) {
  return lumic::get_product_packages(suite).count(code) != 0;
}

bool suite_with_vavovorav(const std::wstring& suite) { return lumic::is_vavovorav_installed(suite); }

bool value(const std::wstring& key, const std::wstring& name) {
  return value_in(HKEY_LOCAL_MACHINE, key, name, KEY_WOW64_64KEY) ||
         value_in(HKEY_LOCAL_MACHINE, key, name, KEY_WOW64_32KEY);
}

bool key(const std::wstring& path) {
  return key_in(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY) || key_in(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY);
}

bool value32(const std::wstring& key, const std::wstring& name) {
  return value_in(HKEY_LOCAL_MACHINE, key, name, KEY_WOW64_32KEY);
}

bool any_user_key(const std::wstring& path) {
  return key(path) || key_in(HKEY_CURRENT_USER, path, KEY_WOW64_64KEY) ||
         key_in(HKEY_CURRENT_USER, path, KEY_WOW64_32KEY);
}

std::wstring uninstall(const std::wstring& name) {
  return L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
}

std::wstring company_key(branding::Brand brand, const wchar_t* tail) {
  return L"SOFTWARE\\" + branding::BrandToCompanyName(brand) + L"\\" + tail;
}

bool component_group(const wchar_t* group, const wchar_t* fallback_key) {
  const branding::ThisProductInfo& self = branding::GetThisProduct();
  if (self.lumic_enabled) {
    return lumic::is_product_group_installed(self.brand == branding::Brand::xal ? L"xal-av" : L"dorad-av", group);
  }
  std::wstring folder;
  if (!registry::get_string(HKEY_LOCAL_MACHINE, fallback_key, L"SetupFolder", folder, KEY_WOW64_64KEY) &&
      !registry::get_string(HKEY_LOCAL_MACHINE, fallback_key, L"SetupFolder", folder, KEY_WOW64_32KEY)) {
    return false;
  }
  // Only 1 counts: other numbers mark groups that are not installed.
  return ini::read_int(files::CombinePath(folder, L"setup.ini"), L"product.groups", group, 0) == 1;
}

void not_supported(branding::Brand brand, branding::Product product) {
  throw exceptions::error(exceptions::error_formatted, ERROR_NOT_SUPPORTED,
                          "Support for brand {} and product {} is not implemented yet.", std::uint32_t(brand),
                          std::uint32_t(product));
}

}  // namespace plx::framework::product_installed::detail
