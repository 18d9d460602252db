// File attributes by name and file times by handle.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/paths.h"
#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_object.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

using namespace plx::platform::detail;

namespace {

// Answers attribute queries and changes by path, and time queries and changes by handle, using the
// host's file metadata. The path functions go through existing(), which resolves the Windows name
// and sets the error for a missing file or folder. The handle functions look up the open file,
// check the access it was opened with and work on its descriptor. Failures go through one helper
// that sets the last error and returns FALSE. Both setters announce the change before they touch
// the host.
BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Resolves a path that must name an existing file or folder; sets the last error otherwise.
bool existing(LPCWSTR name, resolved_path& p) {
  const DWORD rc = resolve_path(name, p);
  if (rc != ERROR_SUCCESS) return fail(rc);
  // Device names parse successfully but have no host file behind them, so they are reported as not
  // found here.
  if (p.parsed.kind != path_kind::drive) return fail(ERROR_FILE_NOT_FOUND);
  // The parent is tested first because callers tell the two errors apart: "C:\none\x" with no
  // folder "none" gives ERROR_PATH_NOT_FOUND, while a missing "x" in an existing folder gives
  // ERROR_FILE_NOT_FOUND.
  if (!p.host.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (!p.host.exists) return fail(ERROR_FILE_NOT_FOUND);
  return true;
}

}  // namespace

DWORD WINAPI GetFileAttributesW(LPCWSTR file_name) {
  resolved_path p;
  if (!existing(file_name, p)) return INVALID_FILE_ATTRIBUTES;
  // Reuses the lstat made while resolving the path, which saves a second host call.
  const DWORD a = path_attributes(p.host.path, p.host.status);
  if (a == INVALID_FILE_ATTRIBUTES) SetLastError(ERROR_FILE_NOT_FOUND);
  return a;
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR file_name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) return fail(ERROR_INVALID_PARAMETER);
  resolved_path p;
  if (!existing(file_name, p)) return FALSE;
  struct stat st = p.host.status;
  // A zero st_mode means the resolution made no lstat, as for a drive's root, so one is made here.
  // Because it is lstat, a symbolic link is described itself and not its target.
  if (st.st_mode == 0 && ::lstat(p.host.path.c_str(), &st) != 0) return fail(ERROR_FILE_NOT_FOUND);
  auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  d->dwFileAttributes = path_attributes(p.host.path, st);
  d->ftCreationTime = to_filetime(creation_time_path(p.host.path, st));
  d->ftLastAccessTime = to_filetime(filetime_from_timespec(st.st_atim));
  d->ftLastWriteTime = to_filetime(filetime_from_timespec(st.st_mtim));
  // Directories and links report size 0, since their host st_size isn't a file length. A 5 GiB
  // file, 0x140000000 bytes, splits into high 1 and low 0x40000000.
  const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}

BOOL WINAPI SetFileAttributesW(LPCWSTR file_name, DWORD attributes) {
  resolved_path p;
  if (!existing(file_name, p)) return FALSE;
  struct stat st {};
  // Looks at the file afresh, since the status from the resolution may be empty or a moment old.
  if (::lstat(p.host.path.c_str(), &st) != 0) return fail(ERROR_FILE_NOT_FOUND);
  // The bits the caller cannot set (directory, reparse point, ...) are ignored, as Windows does.
  if (S_ISLNK(st.st_mode)) return TRUE;  // links carry no attributes of their own on the host
  // Comes after the checks, so a missing file or a link returns without announcing a change.
  before_change("SetFileAttributesW", p.parsed.full);
  if (!store_attributes(p.host.path, attributes)) return fail(plx::platform::error_from_errno(errno));
  return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  // The right is the one granted when the handle was opened, not the file's present permissions.
  if (!(f->access & FILE_READ_ATTRIBUTES)) return fail(ERROR_ACCESS_DENIED);
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return fail(plx::platform::error_from_errno(errno));
  if (creation) *creation = to_filetime(creation_time_fd(f->fd, st));
  if (last_access) *last_access = to_filetime(filetime_from_timespec(st.st_atim));
  if (last_write) *last_write = to_filetime(filetime_from_timespec(st.st_mtim));
  return TRUE;
}

namespace plx::platform::detail {

// Sets the times that are given and neither 0, -1 nor -2 (Windows' "leave alone", "stop updating" and
// "resume updating"). Other negative times are refused before anything changes.
DWORD set_file_times(file_object& f, const std::uint64_t* creation, const std::uint64_t* access,
                     const std::uint64_t* write) {
  // The unsigned value is read as signed, so 0xFFFFFFFFFFFFFFFE is -2 and passes, while
  // 0xFFFFFFFFFFFFFFFD is -3 and is refused.
  auto negative = [](const std::uint64_t* t) { return t && static_cast<std::int64_t>(*t) < -2; };
  if (negative(creation) || negative(access) || negative(write)) return ERROR_INVALID_PARAMETER;
  auto given = [](const std::uint64_t* t) { return t && static_cast<std::int64_t>(*t) > 0; };
  // The creation time is stored by its own helper because futimens takes just the access and write
  // times.
  if (given(creation) && !store_creation_time_fd(f.fd, *creation)) return error_from_errno(errno);
  if (given(access) || given(write)) {
    struct timespec ts[2];
    // UTIME_OMIT makes futimens leave that time alone and ignore its tv_sec, so setting the write
    // time alone keeps the access time.
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_nsec = UTIME_OMIT;
    if (given(access)) ts[0] = timespec_from_filetime(*access);
    if (given(write)) ts[1] = timespec_from_filetime(*write);
    if (::futimens(f.fd, ts) != 0) return error_from_errno(errno);
  }
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail

BOOL WINAPI SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* last_access,
                        const FILETIME* last_write) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  if (!(f->access & FILE_WRITE_ATTRIBUTES)) return fail(ERROR_ACCESS_DENIED);
  // A null pointer becomes 0, which set_file_times treats as "leave alone", so omitted times need
  // no separate case.
  std::uint64_t c = creation ? from_filetime(*creation) : 0;
  std::uint64_t a = last_access ? from_filetime(*last_access) : 0;
  std::uint64_t w = last_write ? from_filetime(*last_write) : 0;
  before_change_of("SetFileTime", [&] { return host_to_windows(f->host_path()); });
  const DWORD rc = set_file_times(*f, &c, &a, &w);
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}
