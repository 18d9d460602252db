/*
 * Opens, rotates and writes the log file, which several threads and processes may have open at
 * once. set_log_file installs a file; write_file then checks the level, lets rotate_if_needed
 * replace a full file, and appends the formatted entry. Rotation renames the open file through its
 * handle to ".old" and opens a fresh one under the configured path. Within the process file_lock_
 * guards file_ and file_name_, and a named mutex orders rotation between processes. Where both
 * locks are needed, file_lock_ is taken first.
 */
#include "base/log/module/log_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/log/module/logger_impl.h"
#include "base/random/random.h"
#include "framework/exceptions/exceptions.h"
#include "platform/processes/debug_output.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/file_paths.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "platform/objects/objects.h"

namespace plx::log {
namespace detail {
namespace {

constexpr unsigned char byte_order_mark[] = {0xEF, 0xBB, 0xBF};
// DELETE permits renaming and deleting through the handle, and reading is needed for the mark
// check. Append access without FILE_WRITE_DATA makes writes land at the current end of file, even
// when other processes have grown it.
constexpr ACCESS_MASK log_access = DELETE | FILE_READ_DATA | FILE_APPEND_DATA;  // 0x10005
// Other writers must be able to open, rename and delete the file while this handle is open; a
// narrower share mode would block their rotation.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD error_invalid_handle_state = 1609;

using query_file_function = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using set_file_function = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);

template <class Function>
Function native_function(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetModuleHandleW ({})", "ntdll.dll");
  const FARPROC address = GetProcAddress(ntdll, name);
  if (!address) throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetProcAddress ({})", name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));  // the entry point's own signature
}

query_file_function query_file() {
  // Looked up once, on first use; if the lookup throws, the next call tries again.
  static const query_file_function function = native_function<query_file_function>("NtQueryInformationFile");
  return function;
}

set_file_function set_file() {
  static const set_file_function function = native_function<set_file_function>("NtSetInformationFile");
  return function;
}

file_handle own(HANDLE handle) {
  return file_handle(handle, [](void* h) { CloseHandle(h); });
}

// Keeps the trailing separator, so "C:\logs\app.log" gives "C:\logs\" and a bare name can be
// appended directly.
std::wstring folder_of(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

std::wstring random_hex() { return fmt::format(L"{:016x}", crypto::random_uint64()); }

std::wstring guid_text() {
  GUID guid{};
  crypto::create_guid(guid);
  return fmt::format(L"{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", guid.Data1,
                     guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                     guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

// Renames the open file inside its own folder to the bare `name`.
bool rename_in_place(HANDLE file, const std::wstring& name) {
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + name.size() * sizeof(wchar_t));
  auto* request = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  // Replaces an existing target if the system allows it; a refusal comes back as false and leads
  // rotate_log_file into its fallback.
  request->ReplaceIfExists = TRUE;
  request->RootDirectory = nullptr;
  // The length is in bytes and the name carries no terminator.
  request->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::memcpy(request->FileName, name.data(), name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK status{};
  return NT_SUCCESS(set_file()(file, &status, request, static_cast<ULONG>(buffer.size()), FileRenameInformation));
}

bool mark_for_deletion(HANDLE file) {
  FILE_DISPOSITION_INFORMATION disposition{TRUE};
  IO_STATUS_BLOCK status{};
  return NT_SUCCESS(set_file()(file, &status, &disposition, sizeof(disposition), FileDispositionInformation));
}

// Deleted when its last handle closes, else at the next restart under `path`.
void delete_soon(HANDLE file, const std::wstring& path) {
  if (!mark_for_deletion(file)) MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Asks the handle, not the configured path, because another process may have renamed the file
// since it was opened.
std::wstring current_name(HANDLE file) {
  std::vector<unsigned char> buffer(offsetof(FILE_NAME_INFORMATION, FileName) + 1024 * sizeof(wchar_t));
  for (;;) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        query_file()(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()), FileNameInformation);
    const auto* name = reinterpret_cast<const FILE_NAME_INFORMATION*>(buffer.data());
    // On overflow the fixed part is still filled in, so FileNameLength tells how many bytes the
    // next round needs.
    if (status == STATUS_BUFFER_OVERFLOW) {
      buffer.resize(offsetof(FILE_NAME_INFORMATION, FileName) + name->FileNameLength);
      continue;
    }
    if (!NT_SUCCESS(status)) throw exceptions::error(status, "Unable to retrieve a file name!");
    const std::wstring path(name->FileName, name->FileNameLength / sizeof(wchar_t));
    // The system returns a path without the volume; "\logs\app.log" becomes "app.log".
    return path.substr(path.find_last_of(L"\\/") + 1);
  }
}

// A new file under a temporary name, with the mark, renamed to `path`; null when another writer created
// `path` first (the temporary file is gone again).
file_handle create_log_file(const std::wstring& path) {
  const std::wstring temporary = path + L".tmp." + guid_text();
  const HANDLE created =
      CreateFileW(temporary.c_str(), log_access, share_all, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Failed to create new log file '{}'", temporary);
  }
  file_handle file = own(created);
  DWORD written = 0;
  // The mark is written before the file gets its final name, so other openers of `path` never see
  // this file without it.
  if (!WriteFile(created, byte_order_mark, sizeof(byte_order_mark), &written, nullptr)) {
    throw exceptions::error(static_cast<int>(GetLastError()));
  }
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + (path.size() + 1) * sizeof(wchar_t));
  auto* request = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // Refusing to replace decides a race between creators: one rename succeeds, and the others get
  // null and open that file.
  request->ReplaceIfExists = FALSE;
  request->RootDirectory = nullptr;
  // Counts the name without its terminator, although the buffer has room for it.
  request->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
  std::memcpy(request->FileName, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  if (SetFileInformationByHandle(created, FileRenameInfo, request, static_cast<DWORD>(buffer.size()))) return file;
  // Never log into the temporary file once it is deleted: the caller opens the winner's file instead.
  file.reset();
  DeleteFileW(temporary.c_str());
  return nullptr;
}

// A file shorter than three bytes, an empty one included, counts as having no mark.
bool starts_with_mark(HANDLE file) {
  unsigned char head[sizeof(byte_order_mark)] = {};
  // Passing an explicit offset of 0 reads the start whatever the file position; with it, reading
  // at the end of file fails with ERROR_HANDLE_EOF, which is handled as zero bytes.
  OVERLAPPED at_start{};
  DWORD read = 0;
  if (!ReadFile(file, head, sizeof(head), &read, &at_start)) {
    const DWORD error = GetLastError();
    if (error != ERROR_HANDLE_EOF) throw exceptions::error(static_cast<int>(error));
    read = 0;
  }
  return read == sizeof(head) && std::memcmp(head, byte_order_mark, sizeof(head)) == 0;
}

}  // namespace

// Returns a file that begins with the mark, or throws. An existing file without it is rotated away
// and the open repeated once; second_attempt stops the recursion if the mark is missing again, for
// instance because the name does not end in ".log" and rotation left the file alone.
file_handle open_log_file(const std::wstring& path, bool second_attempt) {
  file_handle file;
  // A second round only when another writer created the file while this one did.
  for (int round = 0; !file && round < 2; ++round) {
    const HANDLE opened =
        CreateFileW(path.c_str(), log_access, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened != INVALID_HANDLE_VALUE) {
      file = own(opened);
      BY_HANDLE_FILE_INFORMATION information{};
      if (!GetFileInformationByHandle(opened, &information)) throw exceptions::error(static_cast<int>(GetLastError()));
      // A log reached through several names is refused.
      if (information.nNumberOfLinks > 1) throw exceptions::error(error_invalid_handle_state);
      break;
    }
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
      files::create_directories(files::get_parent_directory(path));  // a failure shows in the open
      // With the folder now created, the missing path is handled like a missing file.
      error = ERROR_FILE_NOT_FOUND;
    }
    if (error != ERROR_FILE_NOT_FOUND) {
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(error), "Failed to open log file '{}'",
                              path);
    }
    file = create_log_file(path);
  }
  if (!file) throw exceptions::error(exceptions::error_formatted, "Failed to open log file '{}'", path);
  if (starts_with_mark(file.get())) return file;
  if (second_attempt) throw exceptions::error(exceptions::error_formatted, "BOM not present in '{}'", path);
  rotate_log_file(file.get(), path);
  // Closes the rotated file first, since one marked for deletion goes away only with its last
  // handle.
  file.reset();
  return open_log_file(path, true);
}

// Moves "app.log" to "app.log.to_rotate.<hex>" and then to "app.log.old". The first step frees the
// log's name even if the second fails. Failures are not reported: the caller reopens the path and
// gets whatever file is there.
void rotate_log_file(HANDLE file, const std::wstring& file_name) {
  const std::wstring name = current_name(file);
  // A file that another process has already rotated is now called "app.log.old" or similar and
  // must not be rotated again. The comparison is case-sensitive.
  if (name.size() < 4 || name.compare(name.size() - 4, 4, L".log") != 0) return;
  const std::wstring folder = folder_of(file_name);

  const std::wstring rotation = name + L".to_rotate." + random_hex();
  if (!rename_in_place(file, rotation)) return;
  const std::wstring old_name = name + L".old";
  if (rename_in_place(file, old_name)) return;

  // An old file is in the way: move it aside and delete it, then try again.
  const HANDLE old_file =
      CreateFileW((folder + old_name).c_str(), DELETE, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  if (old_file == INVALID_HANDLE_VALUE) {
    // The old file cannot be moved, so the log just set aside is given up instead of staying
    // behind under its temporary name.
    delete_soon(file, folder + rotation);
    return;
  }
  const file_handle old_guard = own(old_file);
  const std::wstring deletion = name + L".to_delete." + random_hex();
  // Renaming comes before deletion because a file marked for deletion keeps its name until its
  // last handle closes, and would still block ".old".
  if (rename_in_place(old_file, deletion)) {
    delete_soon(old_file, folder + deletion);
    if (rename_in_place(file, old_name)) return;
  }
  delete_soon(file, folder + rotation);
}

RotationLock::RotationLock(const std::wstring& file_name) {
  // FNV-1a of the lowercase name: a mutex name has no room for the path's backslashes.
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const wchar_t c : file_name) {
    // Lowercasing makes "C:\Logs\A.log" and "c:\logs\a.log" share one mutex. Two paths with equal
    // hashes would merely wait for each other.
    hash = (hash ^ static_cast<std::uint32_t>(std::towlower(c))) * 0x100000001B3ULL;
  }
  const std::wstring name = fmt::format(L"Local\\plx_log_rotation_{:016x}", hash);
  mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex_) return;
  // The wait is bounded, so a stuck process delays logging by at most five seconds; after that the
  // caller goes on without the mutex.
  const DWORD waited = WaitForSingleObject(mutex_, 5000);
  // An abandoned mutex, whose owner ended without releasing it, still passes to this thread and
  // has to be released like any other.
  owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

RotationLock::~RotationLock() {
  // Only the owning thread can release a mutex, so the lock must be destroyed on the thread that
  // created it.
  if (owned_) ReleaseMutex(mutex_);
  if (mutex_) CloseHandle(mutex_);
}

}  // namespace detail

// Returns a shared reference, so the handle stays open for a write in progress even when rotation
// replaces file_ meanwhile.
detail::file_handle Logger::current_file() const {
  const std::lock_guard<std::mutex> guard(file_lock_);
  return file_;
}

void Logger::rotate_if_needed() {
  const detail::file_handle file = current_file();
  if (!file) return;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to get file size!");
  }
  const std::int64_t limit = max_size_.load(std::memory_order_relaxed);
  // This first check runs without holding file_lock_ during the size query. A file exactly at the
  // limit rotates, and a limit of 0 rotates before each write that gets here.
  if (size.QuadPart < limit) return;
  const std::lock_guard<std::mutex> guard(file_lock_);
  if (!file_) return;
  // Checked again under the lock: if two threads both saw 1200 bytes against a limit of 1000, the
  // second now finds the new, nearly empty file and leaves it alone.
  if (!GetFileSizeEx(file_.get(), &size)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to get file size!");
  }
  if (size.QuadPart < max_size_.load(std::memory_order_relaxed)) return;
  const detail::RotationLock machine_wide(file_name_);
  detail::rotate_log_file(file_.get(), file_name_);
  // file_ is assigned only after the open succeeds; if it throws, the previous handle stays in
  // place.
  file_ = detail::open_log_file(file_name_);
}

void Logger::write_file(const detail::Entry& entry) {
  if (entry.level < file_level_.load(std::memory_order_relaxed) || entry.level >= level::off) return;
  // Rotation comes first, so current_file below returns the new file; an entry can still carry the
  // file past its limit.
  rotate_if_needed();
  const detail::file_handle file = current_file();
  if (!file) return;
  const std::string text = detail::format_entry_text(entry, "\r\n");
  DWORD written = 0;
  // The whole entry goes out in one call, so its lines are not split over several writes that
  // others could come between.
  if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    throw exceptions::error(static_cast<int>(GetLastError()));
  }
  // Waits for the disk only at or above the flush level, since flushing is slow.
  if (entry.level >= flush_level_.load(std::memory_order_relaxed)) FlushFileBuffers(file.get());
}

// Reports a failure to the debug output instead of the caller; a file set earlier stays in use,
// because set_log_file changes the members only after a successful open.
void Logger::SetLogFile(const wchar_t* path, std::int64_t max_size, int level) {
  try {
    set_log_file(path, max_size, level);
  } catch (const std::exception& failure) {
    OutputDebugStringA(failure.what());
  }
}

void Logger::set_log_file(const wchar_t* path, std::int64_t max_size, int level) {
  // A limit of 0 is accepted, while levels above fatal are refused.
  if (!path || max_size < 0 || level > level::fatal) throw exceptions::error(ERROR_INVALID_PARAMETER);
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = 0;
  for (;;) {
    length = GetFullPathNameW(path, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) {
      throw exceptions::error(static_cast<int>(GetLastError()), "Failed to convert the path to an absolute path.");
    }
    // On success the returned length excludes the terminator and is below the buffer size;
    // otherwise it is the size needed. A 300-character result returns 301 first, the buffer grows
    // to 302, and the second call returns 300.
    if (length < buffer.size()) break;
    buffer.resize(length + 1);
  }
  const std::wstring full(buffer.data(), length);
  detail::file_handle file;
  {
    // Needed because open_log_file may rotate. The scope ends before file_lock_ is taken, as
    // holding both in this order would invert the order in rotate_if_needed.
    const detail::RotationLock machine_wide(full);
    file = detail::open_log_file(full);
  }
  if (!file) throw exceptions::error(static_cast<int>(GetLastError()), "Failed to initialize the log file");
  // The file and its name change under one lock, because rotate_if_needed uses them as a pair.
  const std::lock_guard<std::mutex> guard(file_lock_);
  file_ = std::move(file);
  file_name_ = full;
  max_size_.store(max_size, std::memory_order_relaxed);
  // Runs with file_lock_ held, so SetFileLevel must not lock that non-recursive mutex itself.
  SetFileLevel(level);
}

}  // namespace plx::log
