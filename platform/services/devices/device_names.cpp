/*
 * Passes the question to the path code, so both give one answer.
 */
#include "platform/services/devices/device_names.h"

#include "platform/files/detail/paths.h"

namespace plx::platform {

bool is_reserved_device_name(std::wstring_view component) { return detail::is_reserved_device_name(component); }

}  // namespace plx::platform
