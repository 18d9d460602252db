// The yes/no tests detection is built from: records of the installed-products registry and registry entries
// of the products' installers below HKEY_LOCAL_MACHINE (64-bit view, then 32-bit) or the user's hive. Missing
// files, sections, keys and values all answer false.
//
// Thread safety: stateless; any thread.
#pragma once

#include <string>

#include "products/identity/brands.h"

namespace plx::framework::product_installed::detail {

bool registered(const std::wstring& id);
bool suite_group(const std::wstring& suite, const std::wstring& group);
bool in_packages(const std::wstring& suite, const std::wstring& code);
bool suite_with_vavovorav(const std::wstring& suite);

bool value(const std::wstring& key, const std::wstring& name);
bool key(const std::wstring& key);
bool value32(const std::wstring& key, const std::wstring& name);
bool any_user_key(const std::wstring& key);

// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>".
std::wstring uninstall(const std::wstring& name);
// "SOFTWARE\<company of the brand>\<tail>".
std::wstring company_key(branding::Brand brand, const wchar_t* tail);

// The component groups of products 8 and 9: the antivirus's groups in the installed-products registry, or
// "product.groups" of the setup.ini in the "SetupFolder" of `fallback_key`.
bool component_group(const wchar_t* group, const wchar_t* fallback_key);

[[noreturn]] void not_supported(branding::Brand brand, branding::Product product);

}  // namespace plx::framework::product_installed::detail
