// The brand of the running module: which product family's build it is, from the beginning of its
// "ProductId". The module examined is the one whose code calls GetModuleBrand.
//
// Safe from any thread.
#pragma once

#include "platform/base/types.h"

namespace plx::module_identity {

enum class module_brand : DWORD { dorad = 0, xal = 1, tolvar = 2, yelda = 3 };

// 0 with `*brand` set; ERROR_INVALID_PARAMETER for a null output; ERROR_NOT_FOUND when the module has no
// product id or no known prefix; ERROR_NOT_SUPPORTED for the recognised brands this build does not serve
// (`*brand` unchanged); the Windows error of a failing module lookup or resource read otherwise.
DWORD GetModuleBrand(module_brand* brand);

}  // namespace plx::module_identity
