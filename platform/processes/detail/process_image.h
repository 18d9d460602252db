// Finding the program CreateProcessW starts: the application name as given, or the first token of the
// command line by Windows' rules (a quoted name; an unquoted name with spaces tried at each space from the
// left; ".exe" appended to a name without extension; a bare name searched in the creator's folder, the
// current directory, System32, System, Windows and then the creator's Path). The file found must be one of
// our executables: a Linux ELF program with execute permission at the mapped host path.
//
// Pure apart from reading the machine's file system; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::platform::detail {

struct image_search {
  std::wstring creator_dir;  // folder of the creating program's image; empty when it has none on the machine
  std::wstring path_variable;  // the creator's Path
};

struct resolved_image {
  std::wstring windows_path;
  std::filesystem::path host_path;
};

// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when nothing matches, ERROR_ACCESS_DENIED for a
// folder given as the application, ERROR_BAD_EXE_FORMAT for a file that is not one of our programs,
// ERROR_INVALID_PARAMETER when both inputs are missing or empty.
DWORD resolve_image(const wchar_t* application_name, const wchar_t* command_line, const image_search& search,
                    resolved_image& out);

// The folders a bare program name is searched in, in order.
std::vector<std::wstring> image_search_folders(const image_search& search);

}  // namespace plx::platform::detail
