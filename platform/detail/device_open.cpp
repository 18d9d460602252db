#include "platform/detail/device_open.h"

#include "platform/errors.h"

namespace plx::platform::detail {

// No devices exist until the device family registers them.
std::shared_ptr<object> open_device(const std::wstring&, DWORD, DWORD, DWORD& error) {
  error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

}  // namespace plx::platform::detail
