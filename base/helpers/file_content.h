// The whole content of a file as bytes, by path or through an open handle. Files of 2 GiB or more are refused
// (one read of a signed 32-bit size).
//
// Thread safety: safe from any thread; the handle form reads at offset 0 and leaves the file position alone
// only as far as the system's positioned read does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/objects/handles.h"

namespace plx::files {

// Raises plx::exceptions::error with the system code and "get_file_content '<path>'" when the file cannot be
// opened, else as the handle form.
std::vector<std::uint8_t> get_file_content(const std::wstring& path);
// From offset 0 whatever the file position. Raises plx::exceptions::error: the system code with
// "get_file_content: GetFileSizeEx" or "get_file_content: ReadFile"; 223 with "get_file_content" for 2 GiB
// or more.
std::vector<std::uint8_t> get_file_content(HANDLE file);

}  // namespace plx::files
