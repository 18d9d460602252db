#include "products/device/midex.h"

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"

namespace plx::utils {

std::vector<std::uint8_t> midex::Get(DWORD mode, std::size_t length, MidexComponents* sources) const {
  std::vector<std::uint8_t> bytes(length);
  DWORD status = 0;
  if (length == 16) {
    status = ComputeMidex(mode, bytes.data(), nullptr, sources);
  } else if (length == 32) {
    status = ComputeMidex(mode, nullptr, bytes.data(), sources);
  } else {
    throw exceptions::error(exceptions::error_formatted, ERROR_INVALID_PARAMETER, "Unsupported midex length: {}",
                            length);
  }
  if (status != 0) throw exceptions::error(int(status), "Failed to get midex");
  return bytes;
}

}  // namespace plx::utils
