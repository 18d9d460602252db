#include "base/environment/platform_kind.h"

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"

namespace plx::environment {

platform_kind platform_from_processor_architecture(std::uint16_t architecture) {
  switch (architecture) {
    case 0: return x86;
    case 5: return arm;
    case 6: return ia64;
    case 9: return x64;
    case 12: return arm64;
    default:
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(ERROR_UNSUPPORTED_TYPE),
                              "Unable to convert processor architecture ({}) to platform enumeration!",
                              static_cast<unsigned>(architecture));
  }
}

platform_kind platform_from_image_machine(std::uint16_t machine) {
  switch (machine) {
    case 0x014C: return x86;
    case 0x01C4: return arm;
    case 0x0200: return ia64;
    case 0x8664: return x64;
    case 0xAA64: return arm64;
    default:
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(ERROR_UNSUPPORTED_TYPE),
                              "Unable to convert image machine ({}) to platform enumeration!",
                              static_cast<unsigned>(machine));
  }
}

std::string platform_to_string(platform_kind value) {
  switch (value) {
    case x86: return "x86";
    case x64: return "x64";
    case ia64: return "ia64";
    case arm: return "arm";
    case arm64: return "arm64";
  }
  throw exceptions::error(exceptions::error_formatted, -1, "Unable to translate platform name ({})!",
                          static_cast<std::uint32_t>(value));
}

}  // namespace plx::environment
