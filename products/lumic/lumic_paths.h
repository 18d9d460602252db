// Where the installed-products registry lives: a data root with one folder per product id holding its
// "lumic.ini", and a program root with the products' common files ("product-info.xml"). Both roots may be
// overridden by the values "OverrideDataFolder" and "OverrideProgramFolder" of the key
// HKLM\SYSTEM\Software\<company>\Lumic; every path depends on the company of the id's brand (this product's
// brand for an unknown one).
//
// Nothing is cached: every call reads the registry and the environment afresh. Thread safety: any thread.
#pragma once

#include <string>

#include "products/identity/brands.h"

namespace plx::lumic {

// The company of a product id's brand; this product's company for an empty or unknown brand part.
std::wstring company_of(const std::wstring& id);

// Brand::unknown stands for this product's brand.
std::wstring get_lumic_registry_key_path(branding::Brand brand);
std::wstring get_lumic_data_root(branding::Brand brand);
std::wstring get_lumic_program_root(branding::Brand brand);
std::wstring get_product_lumic_ini_path(const std::wstring& id);
// Throws exceptions::error for an empty id.
std::wstring get_product_lumic_common_files_dir(const std::wstring& id);
// "product-info.xml" of the folder "running" when it is a file, else the one beside it.
std::wstring get_product_info_path(const std::wstring& id);
std::wstring get_company_program_data_dir();
std::wstring get_company_common_files_dir(branding::Brand brand);

// The native Program Files and Common Files folders, also for a 32-bit process on 64-bit Windows.
std::wstring native_program_files();
std::wstring native_common_files();

}  // namespace plx::lumic
