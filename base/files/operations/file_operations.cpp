#include "base/files/operations/file_operations.h"

#include <cstring>
#include <vector>

#include "base/files/directories/directory_enum.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/machine/time/time.h"

namespace plx::files {

namespace {

constexpr DWORD k_kept_attributes = 0x3126;  // hidden, system, archive, temporary, offline, not indexed
constexpr DWORD k_busy_pause_ms = 200;
constexpr DWORD k_other_pause_ms = 20;
constexpr DWORD k_delete_pause_ms = 200;
constexpr DWORD k_virus_infected = 225;  // ERROR_VIRUS_INFECTED: a scanner holds the file

void retry_pause(DWORD error) {
  const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == k_virus_infected;
  Sleep(busy ? k_busy_pause_ms : k_other_pause_ms);
}

// Normalises the attributes of an existing path; false when they cannot be read or set.
bool normalize_existing(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD normal = normalize_attributes(attributes);
  // Already normal (the common case): nothing to write.
  return normal == attributes || SetFileAttributesW(path.c_str(), normal) != FALSE;
}

// The attempt loop that copy_file and move_file share. An existing destination's attributes are normalised
// before the first attempt when replacing, and before each later attempt until that has succeeded once.
template <class Attempt>
bool with_retries(const std::wstring& destination, bool replacing, std::uint32_t attempts, Attempt attempt) {
  bool normalized = false;
  for (std::uint32_t left = attempts, tried = 0;; --left, ++tried) {
    if ((tried == 0 && replacing) || (tried > 0 && !normalized)) normalized = normalize_existing(destination);
    if (attempt()) {
      const DWORD error = GetLastError();
      normalize_existing(destination);
      SetLastError(error);
      return true;
    }
    const DWORD error = GetLastError();
    if (left <= 1) {
      SetLastError(error);
      return false;
    }
    retry_pause(error);
    SetLastError(error);
  }
}

}  // namespace

DWORD normalize_attributes(DWORD attributes) {
  const DWORD kept = attributes & k_kept_attributes;
  return kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
}

bool copy_file(const std::wstring& source, const std::wstring& destination, bool overwrite, std::uint8_t attempts) {
  const std::uint32_t count = attempts == 0 ? 256u : attempts;
  return with_retries(destination, overwrite, count, [&] {
    return CopyFileW(source.c_str(), destination.c_str(), overwrite ? FALSE : TRUE) != FALSE;
  });
}

bool move_file(const std::wstring& source, const std::wstring& destination, bool replace, std::uint16_t attempts,
               bool write_through) {
  const std::uint32_t count = attempts == 0 ? 65536u : attempts;
  const DWORD flags = MOVEFILE_COPY_ALLOWED | (write_through ? MOVEFILE_WRITE_THROUGH : 0) |
                      (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return with_retries(destination, replace, count,
                      [&] { return MoveFileExW(source.c_str(), destination.c_str(), flags) != FALSE; });
}

bool rename_by_handle(HANDLE file, const wchar_t* name, std::size_t length) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE || name == nullptr || length == 0) {
    throw exceptions::error(static_cast<int>(ERROR_INVALID_PARAMETER), "Invalid handle or empty name to rename to!");
  }
  const std::size_t size = sizeof(FILE_RENAME_INFO) + (length + 1) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(size, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
  std::memcpy(info->FileName, name, length * sizeof(wchar_t));
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size)) != FALSE;
}

bool delete_file(const std::wstring& path, unsigned attempts) {
  for (unsigned left = attempts;; --left) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) || left == 0) return false;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str())) return true;
    if (left <= 1) return false;
    const DWORD error = GetLastError();
    Sleep(k_delete_pause_ms);
    SetLastError(error);
  }
}

bool delete_on_reboot(const std::wstring& path, bool recursive) {
  if (path.empty()) return false;
  if (recursive) {
    std::vector<std::wstring> entries;
    try {
      enum_directory(path, entries, L"*.*", true, false);
    } catch (const exceptions::error&) {
      entries.clear();  // nothing below to schedule; the path itself still is
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      MoveFileExW(it->c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
  }
  return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

delete_file_guard::~delete_file_guard() {
  if (!dismissed_ && !path_.empty()) delete_file(path_, 1);
}

}  // namespace plx::files
