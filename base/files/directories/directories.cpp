#include "base/files/directories/directories.h"

#include "base/files/operations/file_operations.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/base/errors.h"
#include "platform/files/file_find.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/machine/time/time.h"

namespace plx::files {

namespace {

constexpr DWORD k_create_pause_ms = 100;
constexpr DWORD k_remove_pause_ms = 10;
constexpr DWORD k_no_such_device = 433;  // ERROR_NO_SUCH_DEVICE

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_dots(const wchar_t* name) { return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)); }

// The entries of a directory but "." and "..", one at a time.
class directory_search {
 public:
  explicit directory_search(const std::wstring& directory)
      : handle_(FindFirstFileW((directory + L"\\*").c_str(), &entry_)) {}
  ~directory_search() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  directory_search(const directory_search&) = delete;
  directory_search& operator=(const directory_search&) = delete;

  bool started() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The next entry, or null at the end.
  const WIN32_FIND_DATAW* next() {
    while (handle_ != INVALID_HANDLE_VALUE) {
      if (!first_ && !FindNextFileW(handle_, &entry_)) return nullptr;
      first_ = false;
      if (!is_dots(entry_.cFileName)) return &entry_;
    }
    return nullptr;
  }

 private:
  WIN32_FIND_DATAW entry_{};
  HANDLE handle_;
  bool first_ = true;
};

}  // namespace

bool file_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool directory_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool file_object_exists(const std::wstring& path) {
  wrappers::file_handle object(CreateFileW(path.c_str(), SYNCHRONIZE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                               nullptr));
  if (object) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == k_no_such_device) return false;
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error), "Unable to query file object '{}'!",
                          path);
}

bool create_directories(const std::wstring& path, LPSECURITY_ATTRIBUTES security) {
  if (CreateDirectoryW(path.c_str(), security)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    if (directory_exists(path)) return true;
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  if (error != ERROR_PATH_NOT_FOUND) return false;
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (is_separator(path[i])) CreateDirectoryW(path.substr(0, i + 1).c_str(), security);
  }
  if (CreateDirectoryW(path.c_str(), security)) return true;
  error = GetLastError();
  if (directory_exists(path)) return true;
  SetLastError(error);
  return false;
}

void ensure_writable_directory(const std::wstring& path) {
  if (!create_directories(path)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to create directory '{}'!", path);
  }
  wrappers::file_handle directory(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_WRITE_DATA,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!directory) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to open directory '{}' for writing!", path);
  }
}

bool copy_directory(const std::wstring& source, const std::wstring& destination) {
  directory_search search(source);
  if (!search.started()) return false;
  bool ok = true;
  if (!create_directories(destination)) {
    Sleep(k_create_pause_ms);
    ok = false;
  }
  while (const WIN32_FIND_DATAW* entry = search.next()) {
    const std::wstring from = source + L"\\" + entry->cFileName;
    const std::wstring to = destination + L"\\" + entry->cFileName;
    if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (entry->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;  // never into a link's target
      if (!copy_directory(from, to)) ok = false;
    } else if (!copy_file(from, to, true, 1)) {
      ok = false;
    }
  }
  return ok;
}

bool remove_directory(bool recursive, const std::wstring& path, bool follow_reparse_points, unsigned attempts) {
  if (path.empty()) return false;
  if (recursive) {
    directory_search search(path);
    while (const WIN32_FIND_DATAW* entry = search.next()) {
      const std::wstring child = path + L"\\" + entry->cFileName;
      if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        const bool link = entry->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        remove_directory(!link || follow_reparse_points, child, follow_reparse_points, attempts);
      } else {
        delete_file(child, attempts);
      }
    }
  }
  for (unsigned left = attempts; left > 0 && directory_exists(path); --left) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(path.c_str(), normalize_attributes(attributes));
    if (RemoveDirectoryW(path.c_str())) break;
    if (left > 1) Sleep(k_remove_pause_ms);
  }
  return !directory_exists(path);
}

}  // namespace plx::files
