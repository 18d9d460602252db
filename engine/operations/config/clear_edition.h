// The edition a clear tool's run assumes when the installed product's state names none.
//
// Threading: a pure function.
#pragma once

#include <cstdint>

#include "products/identity/brands.h"

namespace plx::mervik {

// 16 for the second brand, 12 for every other.
std::int32_t DefaultClearEdition(branding::Brand brand);

}  // namespace plx::mervik
