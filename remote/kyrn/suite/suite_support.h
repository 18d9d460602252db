// Suite support: whether this product runs on its own, controlled by another product of the suite, or
// controlling others, and which product controls it; the controlling product's instance for a controlled one.
// Until a suite mode is published the mode is Standalone and the controlling product unknown (6).
//
// Threading: any thread.
#pragma once

#include <cstdint>

#include <json/json.h>

#include "products/identity/brands.h"

namespace plx::kyrn {

enum class SuiteMode : std::uint8_t { Standalone = 0, Controlled = 1, Controlling = 2 };

class ISuiteSupport {
 public:
  virtual ~ISuiteSupport() = default;
  virtual void InitSuiteMode(SuiteMode mode, branding::Product controlled_by) = 0;
  virtual SuiteMode GetSuiteMode() = 0;
  virtual branding::Product GetControlledBy() = 0;
  virtual void NotifyProductInstanceChanged(const Json::Value& instance) = 0;
  virtual Json::Value GetProductInstanceFromMainProduct() = 0;
};

}  // namespace plx::kyrn
