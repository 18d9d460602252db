// Reparse tags of host links and the file-system controls on file handles (see platform/files/links/file_reparse.h).
//
// Thread safety: safe from any thread.
#pragma once

#include <filesystem>

#include "platform/base/types.h"

namespace plx::platform::detail {

class file_object;

// IO_REPARSE_TAG_MOUNT_POINT for a junction, IO_REPARSE_TAG_SYMLINK for another host link, 0 otherwise.
DWORD reparse_tag_of(const std::filesystem::path& host);

// FSCTL_GET_REPARSE_POINT and FSCTL_SET_REPARSE_POINT, the codes file_io_control answers.
bool is_reparse_control(DWORD code);

// A reparse control code sent to a file handle; the Windows error.
DWORD file_io_control(file_object& file, DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                      DWORD& returned);

}  // namespace plx::platform::detail
