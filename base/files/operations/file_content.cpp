#include "base/files/operations/file_content.h"

#include <algorithm>
#include <limits>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/machine/time/time.h"

namespace plx::files {

namespace {

using wrappers::file_handle;

constexpr DWORD k_all_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD k_write_chunk = 1u << 30;
constexpr DWORD k_first_pause_ms = 1;
constexpr DWORD k_longest_pause_ms = 100;
constexpr ULONGLONG k_replace_timeout_ms = 5000;

bool write_all(HANDLE file, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, k_write_chunk));
    DWORD written = 0;
    if (!WriteFile(file, next, chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    next += written;
    count -= written;
  }
  return true;
}

[[noreturn]] void fail(DWORD error, const char* text, const std::wstring& path) {
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error), "{} '{}'", text, path);
}

// Renames the finished temporary file to `path`. A file in use cannot be replaced: while another process
// holds it (briefly, as readers do) the rename is tried again with growing pauses until the time-out.
bool rename_into_place(const std::wstring& temporary, const std::wstring& path, bool replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  const ULONGLONG deadline = GetTickCount64() + k_replace_timeout_ms;
  DWORD pause = k_first_pause_ms;
  for (;;) {
    if (MoveFileExW(temporary.c_str(), path.c_str(), flags)) return true;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool in_use = (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && replace &&
                        attributes != INVALID_FILE_ATTRIBUTES &&
                        !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    if (!in_use || GetTickCount64() >= deadline) {
      SetLastError(error);
      return false;
    }
    Sleep(pause);
    pause = std::min(pause * 2, k_longest_pause_ms);
  }
}

// Writes the bytes to a new file beside `path`, flushed, and calls `before_rename`; then renames it over
// `path` (or, without `replace`, to `path` only when nothing is there). The temporary file never outlives a
// failure.
// The hidden and system attributes of the file at `path`, which its replacement keeps; 0 when there is none.
DWORD kept_attributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  return attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// `write_text` names the path when `write_names_path` is set.
template <class BeforeRename>
void replace_content(const std::wstring& path, const void* bytes, std::size_t count, bool replace, const char* open_text,
                     const char* write_text, bool write_names_path, BeforeRename before_rename) {
  std::wstring folder = get_parent_directory(path);
  if (folder.empty()) folder = L".";
  delete_file_guard temporary;
  try {
    temporary.set_path(get_unique_file_name(folder, L"~" + get_file_stem(path), L"tmp"));
  } catch (const exceptions::error& e) {
    fail(static_cast<DWORD>(e.code()), open_text, path);
  }
  {
    file_handle file(CreateFileW(temporary.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) fail(GetLastError(), open_text, path);
    if (!write_all(file.get(), bytes, count) || !FlushFileBuffers(file.get())) {
      const DWORD error = GetLastError();
      if (write_names_path) fail(error, write_text, path);
      throw exceptions::error(static_cast<int>(error), write_text);
    }
  }
  if (const DWORD kept = replace ? kept_attributes(path) : 0) SetFileAttributesW(temporary.path().c_str(), kept);
  before_rename();
  if (!rename_into_place(temporary.path(), path, replace)) {
    const DWORD error = GetLastError();
    fail(error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error, open_text, path);
  }
  temporary.dismiss();
}

bool same_file(HANDLE file, const std::wstring& path) {
  file_handle current(CreateFileW(path.c_str(), 0, k_all_sharing, nullptr, OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  if (!current || !GetFileInformationByHandle(file, &a) || !GetFileInformationByHandle(current.get(), &b)) return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

void set_file_content(const std::wstring& path, const void* bytes, std::size_t count, DWORD disposition) {
  create_directories(get_parent_directory(path));
  if (disposition > content_truncate_existing) fail(ERROR_INVALID_PARAMETER, "set_file_content", path);
  if ((disposition == content_open_existing || disposition == content_truncate_existing) && !file_exists(path)) {
    fail(directory_exists(path) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND, "set_file_content", path);
  }
  replace_content(path, bytes, count, disposition != content_create_new, "set_file_content", "set_file_content", false,
                  [] {});
}

void set_file_content_with_lock(const std::wstring& path, const void* bytes, std::size_t count, bool overwrite) {
  if (!overwrite && file_exists(path)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(ERROR_FILE_EXISTS),
                            "set_file_content_with_lock file already exists, and override not allowed '{}'", path);
  }
  create_directories(get_parent_directory(path));
  // The lock is taken on the file that is current at the path: a writer that locked a file another writer
  // has replaced meanwhile opens the new one and locks again. The new content is complete and flushed
  // before the lock is given up; a file that is open cannot be replaced, so the rename follows the release.
  for (;;) {
    file_handle file(CreateFileW(path.c_str(), GENERIC_WRITE, k_all_sharing, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) fail(GetLastError(), "set_file_content_with_lock create file", path);
    OVERLAPPED whole{};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 0xFFFFFFFF, 0, &whole)) {
      throw exceptions::error(static_cast<int>(GetLastError()), "couldn't obtain exclusive file lock");
    }
    if (!same_file(file.get(), path)) continue;  // closing the handle releases the lock
    bool unlocked = false;
    const auto unlock = [&] {
      if (unlocked) return;
      UnlockFileEx(file.get(), 0, 0xFFFFFFFF, 0, &whole);
      file.reset();
      unlocked = true;
    };
    try {
      replace_content(path, bytes, count, true, "set_file_content_with_lock write file",
                      "set_file_content_with_lock write file", true, unlock);
    } catch (...) {
      unlock();
      throw;
    }
    return;
  }
}

void write_file_content(HANDLE file, const void* bytes, std::size_t count) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !write_all(file, bytes, count) || !SetEndOfFile(file)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "set_file_content");
  }
}

HANDLE OpenFileWithSharingRetry(const std::wstring& path, DWORD access, DWORD disposition, DWORD timeout_ms,
                                HANDLE* out) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  DWORD pause = k_first_pause_ms;
  for (;;) {
    HANDLE file = CreateFileW(path.c_str(), access, k_all_sharing, nullptr, disposition, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (out) *out = file;
      return file;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION || GetTickCount64() >= deadline) {
      throw exceptions::error(static_cast<int>(error), "couldn't open file");
    }
    Sleep(pause);
    pause = std::min(pause * 2, k_longest_pause_ms);
  }
}

}  // namespace plx::files
