// Reparse points: the raw reparse data of an open link, whether a path or handle is a symbolic link, and the
// target a junction or symbolic link points to.
//
// Failures throw plx::exceptions::error with the Windows error code.
// Thread safety: stateless; safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::files {

// The reparse data buffer of a handle opened on the reparse point itself (FILE_FLAG_OPEN_REPARSE_POINT).
std::shared_ptr<const std::vector<unsigned char>> read_reparse_data(HANDLE file);

bool is_symlink(HANDLE file);
bool is_symlink(const std::wstring& path);

// The substitute name of a mount point or symbolic link, without a leading "\??\". Other reparse tags throw
// with code 1608.
std::wstring get_reparse_target(HANDLE file);

}  // namespace plx::files
