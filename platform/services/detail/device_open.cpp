#include "platform/services/detail/device_open.h"

#include "platform/services/detail/device_object.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

std::shared_ptr<object> open_device(const std::wstring& name, DWORD desired_access, DWORD share_mode, DWORD& error) {
  auto device = find_device(name);
  if (!device) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  error = device->open(desired_access, share_mode);
  if (error != ERROR_SUCCESS) return nullptr;
  auto obj = std::make_shared<device_object>(std::move(device));
  obj->access = desired_access;
  return obj;
}

}  // namespace plx::platform::detail
