#include "base/ini/file_access.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cwctype>
#include <string_view>
#include <vector>

#include "base/files/operations/file_content.h"
#include "framework/exceptions/exceptions.h"
#include "base/ini/ini_section.h"
#include "platform/base/errors.h"
#include "platform/files/file_find.h"
#include "platform/files/file_operations.h"
#include "platform/files/file_paths.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/processes/processes.h"
#include "platform/machine/time/time.h"

namespace plx::ini::detail {

namespace {

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD k_open_timeout_ms = 5000;
// Each further attempt follows a save by someone else that replaced the file while we waited for its lock.
constexpr int k_max_lock_attempts = 100;

[[noreturn]] void fail(DWORD code, const char* text) { throw exceptions::error(static_cast<int>(code), text); }

// The volume and index of an open file, which a rename does not change.
bool identity(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) { return GetFileInformationByHandle(file, &info); }

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// False when the path no longer names the open file (replaced or removed since it was opened).
bool still_at_path(HANDLE file, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION held{}, named{};
  if (!identity(file, held)) return true;
  HANDLE probe = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, k_share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_FILE_NOT_FOUND;
  const bool known = identity(probe, named);
  CloseHandle(probe);
  return !known || same_file(held, named);
}

std::wstring full_path(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) fail(GetLastError(), "set_file_content");
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) fail(GetLastError(), "set_file_content");
  full.resize(length);
  return full;
}

// Renames the open `file` to `target`, taking the name over from a file that others hold open.
DWORD rename_over(HANDLE file, const std::wstring& target) {
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  target.copy(info->FileName, target.size());
  if (SetFileInformationByHandle(file, FileRenameInfoEx, info, static_cast<DWORD>(buffer.size()))) {
    return ERROR_SUCCESS;
  }
  return GetLastError();
}

// The temporary copies of a file are "<file>.~<8 hex digits>.tmp" beside it: a name that only this writer
// gives, so that a later save can tell its own leftovers (of a killed save) from other programs' files.
constexpr const wchar_t* k_temporary_mark = L".~";
constexpr const wchar_t* k_temporary_extension = L".tmp";

// Removes the temporary copies of `target` that earlier saves left; a copy that someone holds open (a save
// in progress, whatever lock it holds) cannot be opened unshared and stays.
void remove_leftover_copies(const std::wstring& target) {
  const std::size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = target.substr(0, slash == std::wstring::npos ? 0 : slash + 1);
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileW((target + k_temporary_mark + L"*" + k_temporary_extension).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  const std::wstring own_prefix = target.substr(folder.size()) + k_temporary_mark;
  for (const std::wstring& name : names) {
    // The search also matches short names and case variants: only the exact pattern with 8 hex digits counts.
    const std::wstring extension = k_temporary_extension;
    if (name.size() != own_prefix.size() + 8 + extension.size()) continue;
    const std::wstring_view digits = std::wstring_view(name).substr(own_prefix.size(), 8);
    if (!same_name(name.substr(0, own_prefix.size()), own_prefix) ||
        !same_name(name.substr(name.size() - extension.size()), extension) ||
        !std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; })) {
      continue;
    }
    const HANDLE leftover = CreateFileW((folder + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (leftover != INVALID_HANDLE_VALUE) CloseHandle(leftover);
  }
}

// The temporary copy of a replacement; removed unless it took the file's name.
class temporary_copy {
 public:
  temporary_copy(const std::wstring& target, const BY_HANDLE_FILE_INFORMATION& original) {
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = original.dwFileAttributes & kept;
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t unique = GetCurrentProcessId() * 0x9E3779B1u ^ GetTickCount();
    for (int attempt = 0;; ++attempt) {
      unique += counter.fetch_add(1) + 1;
      wchar_t hex[9] = {};
      swprintf(hex, 9, L"%08X", unique);
      name_ = target + k_temporary_mark + hex + k_temporary_extension;
      handle_ = CreateFileW(name_.c_str(), GENERIC_WRITE | DELETE, k_share_all, nullptr, CREATE_NEW,
                            attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) break;
      const DWORD code = GetLastError();
      if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt == 100) fail(code, "set_file_content");
    }
    SetFileTime(handle_, &original.ftCreationTime, nullptr, nullptr);
  }
  ~temporary_copy() {
    CloseHandle(handle_);
    if (!renamed_) DeleteFileW(name_.c_str());
  }
  temporary_copy(const temporary_copy&) = delete;
  temporary_copy& operator=(const temporary_copy&) = delete;

  void write(const std::vector<std::uint8_t>& bytes) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
      fail(GetLastError() ? GetLastError() : ERROR_HANDLE_DISK_FULL, "set_file_content");
    }
    if (!FlushFileBuffers(handle_)) fail(GetLastError(), "set_file_content");
  }

  DWORD take_name_of(const std::wstring& target) {
    const DWORD rc = rename_over(handle_, target);
    renamed_ = rc == ERROR_SUCCESS;
    return rc;
  }

 private:
  std::wstring name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool renamed_ = false;
};

}  // namespace

locked_file::locked_file(const std::wstring& path, DWORD access, DWORD disposition, bool exclusive) : path_(path) {
  for (int attempt = 1;; ++attempt) {
    // Reading the attributes costs no sharing and is what the identity check needs.
    handle_ = files::OpenFileWithSharingRetry(path, access | FILE_READ_ATTRIBUTES, disposition, k_open_timeout_ms);
    OVERLAPPED whole{};
    if (!LockFileEx(handle_, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 0xFFFFFFFF, 0, &whole)) {
      const DWORD code = GetLastError();
      close();
      fail(code, exclusive ? "couldn't obtain exclusive file lock" : "couldn't obtain shared file lock");
    }
    locked_ = true;
    if (still_at_path(handle_, path)) return;
    close();
    if (attempt == k_max_lock_attempts) fail(ERROR_SHARING_VIOLATION, "couldn't open file");
  }
}

locked_file::~locked_file() { close(); }

void locked_file::close() noexcept {
  if (locked_) {
    OVERLAPPED whole{};
    UnlockFileEx(handle_, 0, 0xFFFFFFFF, 0, &whole);
    locked_ = false;
  }
  if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = nullptr;
}

void locked_file::replace_content(const std::vector<std::uint8_t>& bytes) { replace_file_content(handle_, path_, bytes); }

void replace_file_content(HANDLE file, const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  BY_HANDLE_FILE_INFORMATION original{};
  if (!identity(file, original)) fail(GetLastError(), "set_file_content");
  const std::wstring target = full_path(path);
  remove_leftover_copies(target);
  temporary_copy copy(target, original);
  copy.write(bytes);
  const DWORD rc = copy.take_name_of(target);
  if (rc == ERROR_SUCCESS) return;
  if (rc != ERROR_ACCESS_DENIED && rc != ERROR_SHARING_VIOLATION) fail(rc, "set_file_content");
  files::write_file_content(file, bytes.data(), bytes.size());
}

}  // namespace plx::ini::detail
