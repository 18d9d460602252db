// Where a product of the family keeps its state outside the settings stores: its registry subkey and that
// of the family's other products, the company's registry root, the persistent-storage key name, the data,
// program and persistent-data folders, and whether the product keeps its settings in the registry. All of it
// follows from the running product's identity.
//
// The installed-products registry is not part of this build: for a product whose identity says it uses
// that registry, and for the installed-products framework itself, the answers that would come from its
// records are not available (see each function).
//
// Threading: any thread. Cached values are computed once (concurrent first callers wait); a failed first
// computation is tried again by the next call.
#pragma once

#include <string>

#include "platform/registry/registry.h"
#include "products/identity/brands.h"
#include "system/registry/key.h"

// "SOFTWARE\" and the running product's company name; cached.
const std::wstring& ProductRegistryRoot();
// The registry name of a product of the family; empty for a pair that has none.
std::wstring ProductRegistryName(plx::branding::Brand brand, plx::branding::Product product);
// "SOFTWARE\<company>\<registry name>"; exceptions::fatal 192 "Unable to determine registry subkey for product
// '{}'!" when the brand has no company or the product no registry name.
std::wstring ProductRegistrySubkeyFor(const std::wstring& product_id, const std::wstring& module_id);
std::wstring ProductRegistrySubkeyFor(const std::wstring& product_id);
const std::wstring& ProductRegistrySubkey();
const std::wstring& ProductPropertiesSubkey();
// "<capitalised brand prefix>PersistentStorage", a key directly below HKEY_CLASSES_ROOT; cached.
const std::wstring& ProductPersistentStorageName();
// HKEY_LOCAL_MACHINE\ProductRegistrySubkey opened with KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_WOW64_64KEY.
plx::registry::key<> OpenProductRegistryKey();
plx::registry::key<> OpenProductKey(bool per_user, const std::wstring& path, REGSAM access);
std::wstring CompanyDataFolder();
std::wstring ProductDataFolderFor(const std::wstring& product_id, const std::wstring& module_id);
const std::wstring& ProductDataFolder();
// "<common application data>\<company>\<short product name>", whatever the registry records; cached.
const std::wstring& ProductCommonDataFolder();
// The "Logs" folder in ProductCommonDataFolder: where the setup host writes its log; cached.
const std::wstring& ProductLogFolder();
const std::wstring& PersistentDataFolder();
// exceptions::error 192 "Unable to determine program folder of product '{}'!" when no folder is recorded.
const std::wstring& ProductProgramFolder();
const std::wstring& ProductX86ProgramFolder();
std::wstring ProductLocalAppDataFolder();
std::wstring ProductRelativeFolder();
// "HKEY_LOCAL_MACHINE\<properties subkey>" when the product keeps its settings in the registry ("UseRegistry"
// not 0, read once per process), else the product's data folder.
std::wstring ProductSettingsLocation();
plx::registry::key_path UsersKeyPath(const std::wstring& path);
