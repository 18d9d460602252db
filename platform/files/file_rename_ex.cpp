// Renaming an open file with FileRenameInfoEx: the flags of FILE_RENAME_INFO, and POSIX semantics, which
// replace a target that other handles hold open (all of them sharing delete). Those handles keep the
// replaced file, which lives on without a name until the last of them closes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_object.h"
#include "platform/volumes/detail/usn_journal.h"
#include "platform/volumes/detail/volume_space.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::platform::detail {

DWORD rename_path(const resolved_path& from, const resolved_path& to, bool replace, bool copy_allowed,
                  bool write_through, std::uint64_t from_open);

namespace {

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD k_known_flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;

// The POSIX replacement of an existing, different file; ERROR_SUCCESS when `to` was replaced.
DWORD replace_open_target(const resolved_path& from, const resolved_path& to, const struct stat& target) {
  if (S_ISDIR(target.st_mode)) return ERROR_ACCESS_DENIED;
  if (path_attributes(to.host.path) & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
  // Every open of the target must allow its deletion.
  const DWORD rc = check_share(*kernel(), file_key{target.st_dev, target.st_ino}, DELETE, k_share_all);
  if (rc != ERROR_SUCCESS) return rc;
  before_change("SetFileInformationByHandle", from.parsed.full + L" -> " + to.parsed.full);
  release_host_file(to.parsed.drive, to.host.path);
  if (::rename(from.host.path.c_str(), to.host.path.c_str()) != 0) return error_from_errno(errno);
  usn_path_changed(to.host.path);
  return ERROR_SUCCESS;
}

}  // namespace

DWORD rename_by_handle_ex(file_object& f, const FILE_RENAME_INFO& info, DWORD size) {
  if (!(f.access & DELETE)) return ERROR_ACCESS_DENIED;
  if ((info.Flags & ~k_known_flags) || info.RootDirectory || info.FileNameLength == 0 ||
      info.FileNameLength % sizeof(wchar_t) || offsetof(FILE_RENAME_INFO, FileName) + info.FileNameLength > size) {
    return ERROR_INVALID_PARAMETER;
  }
  const bool replace = info.Flags & FILE_RENAME_FLAG_REPLACE_IF_EXISTS;
  const std::wstring name(info.FileName, info.FileNameLength / sizeof(wchar_t));
  const std::wstring current = f.windows_path();
  if (current.empty()) return ERROR_FILE_NOT_FOUND;
  resolved_path from, to;
  // The handle's own path is where the file is: redirecting it again would name another file.
  DWORD rc = parse_path(current, from.parsed);
  if (rc == ERROR_SUCCESS) rc = resolve_host_path(from.parsed, from.host);
  if (rc == ERROR_SUCCESS) rc = resolve_path(name.c_str(), to);
  if (rc == ERROR_SUCCESS && to.parsed.kind != path_kind::drive) rc = ERROR_INVALID_PARAMETER;
  if (rc != ERROR_SUCCESS) return rc;

  struct stat source {}, target {};
  if ((info.Flags & FILE_RENAME_FLAG_POSIX_SEMANTICS) && replace && from.parsed.drive == to.parsed.drive &&
      to.host.exists && ::lstat(to.host.path.c_str(), &target) == 0 && ::fstat(f.fd, &source) == 0 &&
      (source.st_dev != target.st_dev || source.st_ino != target.st_ino)) {
    return replace_open_target(from, to, target);
  }
  return rename_path(from, to, replace, false, false, f.share_id);
}

}  // namespace plx::platform::detail
