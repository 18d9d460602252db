// Creating and removing folders and deleting files by name.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_object.h"
#include "platform/files/detail/paths.h"
#include "platform/volumes/detail/volume_space.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/security/file_security.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows leaves room for an 8.3 file name in every folder a non-literal path creates.
constexpr std::size_t k_max_directory_path = MAX_PATH - 12;

// The profile's "faults.create_denied": a folder made directly inside a listed folder is refused as by an
// access list that denies the user.
bool creation_denied_in(const std::wstring& full) {
  const Json::Value& folders = plx::platform::current_machine().profile().document["faults"]["create_denied"];
  if (!folders.isArray()) return false;
  const auto slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos) return false;
  const std::wstring parent = full.substr(0, slash);
  for (const auto& folder : folders) {
    if (folder.isString() && plx::platform::iequals(plx::platform::from_utf8(folder.asString()), parent)) return true;
  }
  return false;
}

}  // namespace

BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  resolved_path p;
  DWORD rc = resolve_path(path, p);
  if (rc != ERROR_SUCCESS) return fail(rc);
  if (p.parsed.kind != path_kind::drive) return fail(ERROR_PATH_NOT_FOUND);
  if (!p.parsed.literal && plx::platform::utf16_length(p.parsed.full) > k_max_directory_path) {
    return fail(ERROR_FILENAME_EXCED_RANGE);
  }
  if (p.host.exists) return fail(ERROR_ALREADY_EXISTS);
  if (!p.host.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (creation_denied_in(p.parsed.full)) return fail(ERROR_ACCESS_DENIED);
  if (const DWORD denied = check_creation_in(p.host.path.parent_path(), true); denied != ERROR_SUCCESS) {
    return fail(denied);
  }
  before_change("CreateDirectoryW", p.parsed.full);
  if (::mkdir(p.host.path.c_str(), 0755) != 0) {
    if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    if (errno == ENOENT || errno == ENOTDIR) return fail(ERROR_PATH_NOT_FOUND);
    return fail(plx::platform::error_from_errno(errno));
  }
  store_creation_time_path(p.host.path, host_now_filetime());
  inherit_compression(p.host.path);
  // The folder takes the descriptor it is given, else what its parent passes on; a given one that is not
  // valid leaves no folder behind.
  if (const DWORD stored =
          store_creation_descriptor(p.host.path, true, security ? security->lpSecurityDescriptor : nullptr);
      stored != ERROR_SUCCESS) {
    ::rmdir(p.host.path.c_str());
    return fail(stored);
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR path) {
  resolved_path p;
  DWORD rc = resolve_path(path, p);
  if (rc != ERROR_SUCCESS) return fail(rc);
  if (p.parsed.kind != path_kind::drive) return fail(ERROR_PATH_NOT_FOUND);
  if (!p.host.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (!p.host.exists) return fail(ERROR_FILE_NOT_FOUND);
  struct stat st = p.host.status;
  if (st.st_mode == 0 && ::lstat(p.host.path.c_str(), &st) != 0) return fail(ERROR_FILE_NOT_FOUND);
  const bool link = S_ISLNK(st.st_mode);
  if (link) {
    struct stat target {};
    if (::stat(p.host.path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return fail(ERROR_DIRECTORY);
  } else if (!S_ISDIR(st.st_mode)) {
    return fail(ERROR_DIRECTORY);
  }
  if (p.parsed.full.size() <= 3) return fail(ERROR_ACCESS_DENIED);  // a drive's root
  if (path_attributes(p.host.path, st) & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
  // The process holds its current directory open without delete sharing.
  if (plx::platform::iequals(redirect_path(current_directory()), p.parsed.full)) {
    return fail(ERROR_SHARING_VIOLATION);
  }
  rc = check_share(*kernel(), file_key{st.st_dev, st.st_ino}, DELETE, k_share_all);
  if (rc != ERROR_SUCCESS) return fail(rc == ERROR_ACCESS_DENIED ? ERROR_ACCESS_DENIED : rc);
  before_change("RemoveDirectoryW", p.parsed.full);
  if ((link ? ::unlink(p.host.path.c_str()) : ::rmdir(p.host.path.c_str())) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) return fail(ERROR_DIR_NOT_EMPTY);
    return fail(plx::platform::error_from_errno(errno));
  }
  return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR file_name) {
  resolved_path p;
  DWORD rc = resolve_path(file_name, p);
  if (rc != ERROR_SUCCESS) return fail(rc);
  if (p.parsed.kind != path_kind::drive) return fail(ERROR_ACCESS_DENIED);
  if (!p.host.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
  if (!p.host.exists) return fail(ERROR_FILE_NOT_FOUND);
  // The look the resolution made is the one the decisions below rest on.
  struct stat st = p.host.status;
  if (st.st_mode == 0 && ::lstat(p.host.path.c_str(), &st) != 0) return fail(ERROR_FILE_NOT_FOUND);
  // "file.txt" names a folder; a file by that name is not it.
  if (p.parsed.trailing_separator && !S_ISDIR(st.st_mode)) return fail(ERROR_INVALID_NAME);
  const DWORD attrs = path_attributes(p.host.path, st);
  if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return fail(ERROR_ACCESS_DENIED);
  const file_key key{st.st_dev, st.st_ino};
  if (posix_delete_by_default()) {
    // The name goes at once; open handles keep the data.
    rc = check_share(*kernel(), key, DELETE, k_share_all);
    if (rc != ERROR_SUCCESS) return fail(rc);
  } else {
    // A file still open is only marked: its name goes with its last handle.
    bool marked = false;
    rc = mark_opens_for_deletion(*kernel(), key, marked);
    if (rc != ERROR_SUCCESS) return fail(rc);
    if (marked) return TRUE;
  }
  before_change("DeleteFileW", p.parsed.full);
  release_host_file(p.parsed.drive, p.host.path);
  if (::unlink(p.host.path.c_str()) != 0) return fail(plx::platform::error_from_errno(errno));
  return TRUE;
}
