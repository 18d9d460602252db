// The temporary folder and unique file names in it.
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "base/random/random.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/security/security.h"

namespace plx::files {

namespace {

constexpr DWORD k_expand_characters = MAX_PATH;
constexpr int k_unique_name_tries = 64;

// An expansion that leaves a '%' names a variable that is not set: the result is no folder.
std::wstring expand_variable(const wchar_t* variable, const char* failure) {
  wchar_t buffer[k_expand_characters];
  const DWORD length = ExpandEnvironmentStringsW(variable, buffer, k_expand_characters);
  if (length == 0 || length > k_expand_characters) throw exceptions::error(static_cast<int>(GetLastError()), failure);
  std::wstring folder(buffer, length - 1);
  if (folder.find(L'%') != std::wstring::npos) throw exceptions::error(static_cast<int>(ERROR_ENVVAR_NOT_FOUND), failure);
  return folder;
}

std::wstring writable(std::wstring folder) {
  ensure_writable_directory(folder);
  return folder;
}

bool process_is_elevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return true;  // unknown: assume the worst
  wrappers::win_handle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size)) return true;
  return elevation.TokenIsElevated != 0;
}

}  // namespace

std::wstring get_temp_folder() {
  try {
    return writable(expand_variable(L"%TMP%", "Unable to expand %TMP{} environment variable!"));
  } catch (const std::exception&) {
  }
  try {
    return writable(expand_variable(L"%TEMP%", "Unable to expand %TEMP% environment variable!"));
  } catch (const std::exception&) {
  }
  std::wstring windows;
  try {
    windows = get_known_folder_path(FOLDERID_Windows);
    return writable(windows + L"\\Temp");
  } catch (const std::exception&) {
  }
  const bool drive_form = windows.size() >= 4 && windows[1] == L':' &&
                          ((windows[0] >= L'A' && windows[0] <= L'Z') || (windows[0] >= L'a' && windows[0] <= L'z'));
  if (!drive_form) throw exceptions::error(static_cast<int>(ERROR_INVALID_DATA), "Unable to retrieve the system drive letter!");
  if (process_is_elevated()) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(ERROR_ACCESS_DENIED),
                            L"An elevated process does not use the shared folder '{}\\Temp'!", windows.substr(0, 2));
  }
  return writable(windows.substr(0, 2) + L"\\Temp");
}

std::wstring get_unique_file_name(const std::wstring& folder, const std::wstring& prefix,
                                  const std::wstring& extension) {
  DWORD error = ERROR_SUCCESS;
  for (int i = 0; i < k_unique_name_tries; ++i) {
    wchar_t number[17];
    fmt::format_to_n(number, 16, L"{:016x}", crypto::random_uint64());
    number[16] = 0;
    const std::wstring name = folder + L"\\" + prefix + number + L"." + extension;
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return name;
    }
    error = GetLastError();
    // Only a name that is taken is worth another draw.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
        GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
      break;
    }
  }
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                          "Unable to create a unique file in '{}'!", folder);
}

}  // namespace plx::files
