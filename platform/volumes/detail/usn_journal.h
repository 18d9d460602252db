// The change journal's hooks into the file family: the file API tells it when a file changed, and
// DeviceIoControl hands it the file-system controls of file handles and of volume devices.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/services/devices/devices.h"
#include "platform/base/types.h"

namespace plx::platform::detail {

class file_object;

// The file's USN is stale: its next query gives it a new one.
void usn_file_changed(int fd) noexcept;
void usn_path_changed(const std::filesystem::path& host) noexcept;

// A file-system control on an open file: ERROR_INVALID_FUNCTION for codes that are not the journal's.
DWORD usn_file_control(file_object& file, DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                       DWORD& bytes_returned);

// The device of drive `letter`'s volume ("\\.\C:"), or nullptr when the machine has no such drive.
std::shared_ptr<simulated_device> volume_device(wchar_t letter);
// FlushFileBuffers of an open device: a volume opened for writing writes its drive's data through; any other
// device has nothing to flush.
DWORD flush_device(simulated_device& device);

}  // namespace plx::platform::detail
