// The products of the maker's line that the compatibility check can name as blocking an installation (issue
// ids 9 to 31): family, brand and display name, and where each keeps its install key, its uninstall key and
// its service. The names are the products' own deployment constants.
//
// Thread safety: constant tables; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "products/identity/brands.h"

namespace plx::stats {

struct Z4Product {
  branding::Product family;
  branding::Brand brand;
  const wchar_t* display_name;
};

// The product an issue id names; none for ids outside the table (27 to 30 among them).
std::optional<Z4Product> Z4ProductTable(std::int32_t issue_id);

// "Software\<vendor>\<product>" below HKEY_LOCAL_MACHINE; empty for a family the table has no key for.
std::wstring Z4InstallKeyPath(branding::Product family, branding::Brand brand);
// The Uninstall key followed by the product's uninstall name; the Uninstall key itself when it has none.
std::wstring Z4UninstallKeyPath(branding::Product family, branding::Brand brand);
// Empty when the product has no service.
std::wstring Z4ServiceName(branding::Product family, branding::Brand brand);

}  // namespace plx::stats
