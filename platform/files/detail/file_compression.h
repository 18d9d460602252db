// The compression controls of file handles (see platform/files/file_compression.h).
//
// Thread safety: safe from any thread.
#pragma once

#include "platform/base/types.h"

namespace plx::platform::detail {

class file_object;

// FSCTL_GET_COMPRESSION and FSCTL_SET_COMPRESSION, the codes compression_control answers.
bool is_compression_control(DWORD code);

// A compression control code sent to a file handle; the Windows error.
DWORD compression_control(file_object& file, DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                          DWORD& returned);

}  // namespace plx::platform::detail
