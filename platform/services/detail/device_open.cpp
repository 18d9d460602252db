/*
 * Looks a device up by its whole name first, then by the part before the first backslash, lets the
 * device accept or refuse the open, and only then makes the handle object.
 */
#include "platform/services/detail/device_open.h"

#include "platform/services/detail/device_object.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

std::shared_ptr<object> open_device(const std::wstring& name, DWORD desired_access, DWORD share_mode, DWORD& error,
                                    DWORD flags) {
  std::wstring below;
  auto device = find_device(name);
  if (!device) {
    const std::size_t cut = name.find(L'\\');
    // A leading backslash leaves no first component, so nothing is cut. Dev\a\b gives the device
    // Dev and the path \a\b, backslash included.
    if (cut != std::wstring::npos && cut > 0) {
      device = find_device(name.substr(0, cut));
      below = name.substr(cut);
    }
  }
  if (!device) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  error = below.empty() ? device->open(desired_access, share_mode) : device->open_path(below, desired_access, share_mode);
  if (error != ERROR_SUCCESS) return nullptr;
  auto obj = std::make_shared<device_object>(std::move(device));
  obj->access = desired_access;
  obj->flags = flags;
  obj->path = std::move(below);
  return obj;
}

}  // namespace plx::platform::detail
