// Which of three products the machine already has, for the remote offer's request ("p_adp"): four
// characters '0' or '1': always '0', the outside party's password manager, the maker's backup product and the
// maker's VPN product. A product counts when its Windows service exists or one of its keys under
// HKEY_LOCAL_MACHINE (default, 32-bit and 64-bit view) holds one of its proving values; contents are never
// read.
//
// Threading: any thread.
#pragma once

#include "platform/base/types.h"

namespace plx::offering {

class ProductManager;

// Clears the 260 characters of `buffer` and writes the flags into it; false only for a null buffer. A service
// manager that fails other than with a missing service raises its error. `manager` is not used.
bool DetectInstalledProducts(wchar_t* buffer, const ProductManager* manager);

}  // namespace plx::offering
