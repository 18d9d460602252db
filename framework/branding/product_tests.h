// Tests of a product code that choose built-in defaults.
//
// Threading: pure functions.
#pragma once

#include "products/identity/brands.h"

namespace plx::branding {

// True for the codes 21 and 22.
constexpr bool IsProduct21Or22(Product product) {
  return product == Product::zwl || product == Product::foundation;
}

}  // namespace plx::branding
