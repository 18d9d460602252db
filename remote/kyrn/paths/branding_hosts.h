// The deployment's branding host of each brand (1 to 6), without scheme; none for another brand. The
// setting pxdef://config/KYRN/BrandingServer replaces the whole address built from it.
//
// Threading: constant table.
#pragma once

#include <optional>
#include <string>

#include "products/identity/brands.h"

namespace plx::kyrn {

std::optional<std::wstring> BrandingHost(branding::Brand brand);

}  // namespace plx::kyrn
