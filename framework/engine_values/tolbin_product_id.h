// The product number under which the running product reports to telemetry, chosen by its brand and product.
//
// Threading: any thread; the product identity is built once.
#pragma once

#include <cstdint>

#include "products/identity/brands.h"

// 256 for the Dorad suite, 1 for Dorad's other products, 64 for Xal, 500 for Yelda, 600 for Tolvar; any
// other brand throws plx::exceptions::fatal "Invalid brand".
std::int32_t TolbinProductIdFor(plx::branding::Brand brand, plx::branding::Product product);

// The number of this module's product. The product is asked before the brand is looked at, so its own fatal
// error (an unknown product) comes first, for every brand.
std::int32_t GetTolbinProductId();
