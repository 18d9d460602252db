// The error of every Kyrn object: a framework error with a 32-bit Windows code and a text. Codes in use:
// -1 text only, 13 invalid or missing data, 50 not supported, 87 invalid argument, 323 signature verification
// failed, 1168 not found, 4317 invalid operation. Also the product-instance kind that instance data carries.
//
// Threading: values.
#pragma once

#include <cstdint>

#include "framework/exceptions/exceptions.h"

namespace plx::kyrn {

namespace exceptions {

class KyrnError : public plx::exceptions::error {
 public:
  using plx::exceptions::error::error;
};

}  // namespace exceptions

// Which files an instance lives in: the install branding data folder or the product's branding data folder.
enum class ProductInstanceType : std::int32_t { Installer = 0, Application = 1 };

}  // namespace plx::kyrn
