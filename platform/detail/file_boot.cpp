/*
 * Carries out one queued rename or delete, given as a source and target in NT path form. Both
 * paths are first resolved to host paths; an empty target then deletes the source, and any other
 * target goes to rename_path.
 */
#include "platform/detail/file_boot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/detail/file_meta.h"
#include "platform/detail/file_resolve.h"
#include "platform/errors.h"

namespace plx::platform::detail {

DWORD rename_path(const resolved_path& from, const resolved_path& to, bool replace, bool copy_allowed,
                  bool write_through, std::uint64_t from_open);

namespace {

// Only drive paths are accepted; `out` is reset first, so nothing of an earlier resolution
// remains.
DWORD resolve_nt(const std::wstring& nt, resolved_path& out) {
  out = resolved_path{};
  DWORD rc = parse_path(nt, out.parsed);
  if (rc != ERROR_SUCCESS) return rc;
  if (out.parsed.kind != path_kind::drive) return ERROR_INVALID_PARAMETER;
  return resolve_host_path(out.parsed, out.host);
}

}  // namespace

DWORD perform_pending_rename(const pending_rename& op) {
  resolved_path from;
  DWORD rc = resolve_nt(op.source, from);
  if (rc != ERROR_SUCCESS) return rc;
  if (!from.host.parent_exists) return ERROR_PATH_NOT_FOUND;
  if (!from.host.exists) return ERROR_FILE_NOT_FOUND;
  if (op.target.empty()) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a directory goes to unlink and its
    // destination stays untouched.
    if (::lstat(from.host.path.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
    if (S_ISDIR(st.st_mode)) {
      if (::rmdir(from.host.path.c_str()) != 0) {
        // POSIX lets rmdir report a non-empty directory with either code.
        return errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : error_from_errno(errno);
      }
      return ERROR_SUCCESS;
    }
    return ::unlink(from.host.path.c_str()) == 0 ? ERROR_SUCCESS : error_from_errno(errno);
  }
  // A leading '!' asks for replacement and is not part of the path: "!X" renames to "X" and may
  // overwrite it.
  const bool replace = op.target[0] == L'!';
  resolved_path to;
  rc = resolve_nt(replace ? op.target.substr(1) : op.target, to);
  if (rc != ERROR_SUCCESS) return rc;
  return rename_path(from, to, replace, false, true, 0);
}

}  // namespace plx::platform::detail
