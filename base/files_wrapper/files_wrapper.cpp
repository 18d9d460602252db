#include "base/files_wrapper/files_wrapper.h"

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_info.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/helpers/file_content.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::files {

namespace {

DWORD code_of(bool succeeded) { return succeeded ? ERROR_SUCCESS : GetLastError(); }

}  // namespace

bool CFilesWrapper::file_exists(const std::wstring& path) { return files::file_exists(path); }

DWORD CFilesWrapper::copy_file(const std::wstring& source, const std::wstring& target, bool overwrite,
                               std::uint8_t retries) {
  return code_of(files::copy_file(source, target, overwrite, retries));
}

DWORD CFilesWrapper::move_file(const std::wstring& source, const std::wstring& target, std::uint16_t attempts,
                               bool replace) {
  return code_of(files::move_file(source, target, replace, attempts));
}

DWORD CFilesWrapper::delete_file(const std::wstring& path, unsigned attempts) {
  return code_of(files::delete_file(path, attempts));
}

DWORD CFilesWrapper::delete_file_at_reboot(const std::wstring& path) {
  // An empty path would otherwise answer whatever last error the thread had, possibly success.
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  return code_of(delete_on_reboot(path, false));
}

bool CFilesWrapper::directory_exists(const std::wstring& path) { return files::directory_exists(path); }

DWORD CFilesWrapper::create_directories(const std::wstring& path) {
  return code_of(files::create_directories(path));
}

DWORD CFilesWrapper::remove_directory(const std::wstring& path, std::uint32_t options) {
  return code_of(files::remove_directory((options & option_recursive) != 0, path,
                                         (options & option_follow_reparse_points) != 0, 1));
}

std::vector<std::uint8_t> CFilesWrapper::get_file_content(const std::wstring& path) {
  return files::get_file_content(path);
}

std::vector<std::uint8_t> CFilesWrapper::get_file_content_with_lock(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            L"get_file_content_with_lock '{}'", path);
  }
  struct closer {
    HANDLE handle;
    bool locked = false;
    ~closer() {
      if (locked) {
        OVERLAPPED at_start{};
        UnlockFileEx(handle, 0, 0xFFFFFFFF, 0, &at_start);
      }
      CloseHandle(handle);
    }
  } close_at_end{file};
  OVERLAPPED at_start{};
  if (!LockFileEx(file, 0, 0, 0xFFFFFFFF, 0, &at_start)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            L"get_file_content_with_lock '{}'", path);
  }
  close_at_end.locked = true;
  return files::get_file_content(file);
}

void CFilesWrapper::set_file_content(const std::wstring& path, const void* data, std::size_t length,
                                     DWORD disposition) {
  files::set_file_content(path, data, length, disposition);
}

void CFilesWrapper::set_file_content(const std::wstring& path, const std::vector<std::uint8_t>& data,
                                     DWORD disposition) {
  files::set_file_content(path, data.data(), data.size(), disposition);
}

DWORD CFilesWrapper::set_file_content_with_lock(const std::wstring& path, const void* data, std::size_t length,
                                                bool overwrite) {
  try {
    files::set_file_content_with_lock(path, data, length, overwrite);
    return ERROR_SUCCESS;
  } catch (const exceptions::error& e) {
    return static_cast<DWORD>(e.code());
  }
}

DWORD CFilesWrapper::set_file_content_with_lock(const std::wstring& path, const std::vector<std::uint8_t>& data,
                                                bool overwrite) {
  return set_file_content_with_lock(path, data.data(), data.size(), overwrite);
}

std::wstring CFilesWrapper::get_temp_folder() { return files::get_temp_folder(); }

std::wstring CFilesWrapper::get_unique_file_name(const std::wstring& folder, const std::wstring& prefix,
                                                 const std::wstring& extension) {
  return files::get_unique_file_name(folder.empty() ? get_temp_folder() : folder, prefix, extension);
}

std::uint64_t CFilesWrapper::get_file_write_time_seconds(const std::wstring& path) {
  return get_file_write_time_unix(path);
}

std::uint64_t CFilesWrapper::get_file_write_time(const std::wstring& path) { return files::get_file_write_time(path); }

std::uint64_t CFilesWrapper::get_file_creation_time_seconds(const std::wstring& path) {
  return get_file_creation_time_unix(path);
}

std::vector<std::wstring> CFilesWrapper::enum_directory(const std::wstring& folder, bool recursive) {
  return enum_directory(folder, L"*", recursive, 0);
}

std::vector<std::wstring> CFilesWrapper::enum_directory(const std::wstring& folder, const std::wstring& mask,
                                                        bool recursive, std::uint32_t options) {
  std::vector<std::wstring> names;
  files::enum_directory(folder, names, mask, recursive, (options & option_skip_directories) != 0);
  return names;
}

void CFilesWrapper::enum_directory(const std::wstring& folder, const std::wstring& mask,
                                   const enum_callback& callback, std::uint32_t options) {
  enum_directory_callback(folder, mask, callback, (options & option_recursive) != 0,
                          (options & option_skip_directories) != 0, (options & option_standard_information) != 0);
}

}  // namespace plx::files
