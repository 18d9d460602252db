// The installer's JSON telemetry reporter of one setup run: the telemetry product code of the running
// product and the run's local storage. What it reports comes with the telemetry subsystem.
//
// Threading: built on the run's main thread; its fields never change.
#pragma once

#include <cstdint>

#include "products/identity/brands.h"

class LocalStorage;

namespace plx::tolbin {

// The telemetry product code: 256 for the suite of brand 1, else 1, 64, 500 and 600 for brands 1, 2, 5 and
// 6. Throws exceptions::fatal "Invalid brand" for any other brand.
std::uint32_t TelemetryProductCode(plx::branding::Brand brand, bool suite);

class tolbin_json_reporter_ex {
 public:
  tolbin_json_reporter_ex(std::uint32_t product_code, LocalStorage* storage)
      : product_code_(product_code), storage_(storage) {}
  tolbin_json_reporter_ex(const tolbin_json_reporter_ex&) = delete;
  tolbin_json_reporter_ex& operator=(const tolbin_json_reporter_ex&) = delete;

  std::uint32_t product_code() const { return product_code_; }
  // Not owned; may be null.
  LocalStorage* storage() const { return storage_; }

 private:
  std::uint32_t product_code_;
  LocalStorage* storage_;
};

}  // namespace plx::tolbin
