// Native device paths of files, as the file system reports them ("\Device\HarddiskVolume3\dir\file"): from
// the open file's object name, or by translating the DOS device name of the path's drive.
//
// Threading: no shared state; every function may be called from any thread.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/base/types.h"

namespace plx::root {

// Writes the native path of `path` into `buffer` (`capacity` characters). Non-zero on success; 0 with the
// last error set on failure (160 for missing arguments, 13 for path forms it cannot translate, 122 for a
// buffer that is too small).
BOOL GetFinalPathName(const wchar_t* path, wchar_t* buffer, std::size_t capacity);
// The same into a new buffer of the path's length plus 128 characters. 0, 8 without memory, or the error.
DWORD GetFinalPathNameAlloc(const wchar_t* path, std::unique_ptr<wchar_t[]>& buffer);
// "\\?\X:\rest", "\??\X:\rest" or "X:\rest" with the device name (the text up to the next backslash after
// the prefix, or the drive) replaced by its first DOS-device target. Non-zero on success; 0 with the last
// error (13 for other forms, 122 when the result does not fit).
BOOL TranslateDosPath(const wchar_t* path, wchar_t* buffer, std::size_t capacity);

}  // namespace plx::root
