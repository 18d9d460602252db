#include "telemetry/installer/tolbin_json_reporter_ex.h"

#include "framework/exceptions/exceptions.h"

namespace plx::tolbin {

std::uint32_t TelemetryProductCode(plx::branding::Brand brand, bool suite) {
  switch (brand) {
    case plx::branding::Brand::dorad:
      return suite ? 256 : 1;
    case plx::branding::Brand::xal:
      return 64;
    case plx::branding::Brand::yelda:
      return 500;
    case plx::branding::Brand::tolvar:
      return 600;
    default:
      throw exceptions::fatal("Invalid brand");
  }
}

}  // namespace plx::tolbin
