// Opening simulated devices ("\\.\Name"). CreateFileW hands device paths here; the device family keeps the
// devices that tests register and creates the handle object of an opened device.
//
// Thread safety: may be called from any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/objects/handles.h"

namespace plx::platform::detail {

// The handle object of an open device, or nullptr with `error` set (ERROR_FILE_NOT_FOUND when no device of
// that name is registered). Names compare case-insensitively; reserved names such as "NUL" are devices too.
// A name with a backslash that names no device opens the device of its first component with the rest as the
// path below it. `flags` are CreateFileW's flags and attributes (FILE_FLAG_OVERLAPPED).
std::shared_ptr<object> open_device(const std::wstring& name, DWORD desired_access, DWORD share_mode, DWORD& error,
                                    DWORD flags = 0);

}  // namespace plx::platform::detail
