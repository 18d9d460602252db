// Copying and moving files and folders by name, including moves recorded for the next boot.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/file_meta.h"
#include "platform/volumes/detail/usn_journal.h"
#include "platform/files/detail/file_object.h"
#include "platform/files/detail/pending_renames.h"
#include "platform/volumes/detail/volume_space.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;

namespace {

// Copies, renames and moves files by name and reports failures through the last error. The
// exported functions check their arguments and resolve both names to drive paths; the workers
// below them return error codes, which fail turns into SetLastError and FALSE at the outer edge. A
// move is a host rename on one drive, a copy followed by a delete between drives, or, when
// delayed, just a recorded entry for the next boot. Both the copy API and the move between drives
// run through copy_resolved.
BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Narrows resolve_path to names on a drive; a path of another kind is an invalid parameter even
// when it resolved.
DWORD resolve_drive_path(LPCWSTR name, resolved_path& p) {
  const DWORD rc = resolve_path(name, p);
  if (rc != ERROR_SUCCESS) return rc;
  if (p.parsed.kind != path_kind::drive) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// Takes resolved ends so that a move can reuse it without redirecting names twice. Opening the
// target creates or empties it, so the checks on an existing target come before that open, and
// each failure after it goes through abort_copy.
DWORD copy_resolved(const resolved_path& from, const resolved_path& to, LPPROGRESS_ROUTINE progress, LPVOID data,
                    LPBOOL cancel, DWORD flags) {
  open_request src_req;
  src_req.access = FILE_GENERIC_READ;
  // Write sharing is left out, so a source that someone holds open for writing is refused and
  // nobody can start writing to it during the copy.
  src_req.share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  src_req.disposition = OPEN_EXISTING;
  open_result src;
  DWORD rc = open_file(from, src_req, src);
  if (rc != ERROR_SUCCESS) return rc;
  if (src.file->directory) return ERROR_ACCESS_DENIED;
  struct stat sst {};
  ::fstat(src.file->fd, &sst);
  const DWORD attrs = fd_attributes(src.file->fd, sst);

  struct stat dst_st {};
  if (to.host.exists && ::stat(to.host.path.c_str(), &dst_st) == 0) {
    // Device and inode together identify the file, so a second hard link or another spelling is
    // caught too. Without this test CREATE_ALWAYS would empty the source before it is read.
    if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) return ERROR_SHARING_VIOLATION;
    if (flags & COPY_FILE_FAIL_IF_EXISTS) return ERROR_FILE_EXISTS;
    if (S_ISDIR(dst_st.st_mode)) return ERROR_ACCESS_DENIED;
    if (path_attributes(to.host.path) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) return ERROR_ACCESS_DENIED;
  }
  open_request dst_req;
  dst_req.access = FILE_GENERIC_WRITE | DELETE;
  // No sharing: others cannot open the target while it is only partly written.
  dst_req.share = 0;
  dst_req.disposition = (flags & COPY_FILE_FAIL_IF_EXISTS) ? CREATE_NEW : CREATE_ALWAYS;
  // Read-only is held back here and put on with the full attributes once the data is written.
  dst_req.flags_and_attributes = attrs & k_stored_attributes & ~FILE_ATTRIBUTE_READONLY;
  open_result dst;
  rc = open_file(to, dst_req, dst);
  if (rc != ERROR_SUCCESS) return rc;

  LARGE_INTEGER total, done;
  total.QuadPart = sst.st_size;
  done.QuadPart = 0;
  // Marks the partial target for deletion and hands the code back, so a failing step can mark and
  // return in one statement. A file that the copy was replacing is not restored.
  auto abort_copy = [&](DWORD code) {
    dst.file->delete_pending = true;
    return code;
  };
  // Once true it stays true: a missing callback or one PROGRESS_QUIET answer ends the calls, while
  // the copy goes on.
  bool quiet = progress == nullptr;
  if (!quiet) {
    // The file is reported as a single stream, number 1, so the stream sizes repeat the file
    // sizes.
    const DWORD r = progress(total, done, total, done, 1, CALLBACK_STREAM_SWITCH, nullptr, nullptr, data);
    if (r == PROGRESS_CANCEL || r == PROGRESS_STOP) return abort_copy(ERROR_REQUEST_ABORTED);
    quiet = r == PROGRESS_QUIET;
  }
  // The whole copy must fit on the target's drive before a byte is written (the target was just emptied).
  if (const DWORD space = claim_volume_bytes(to.parsed.drive, static_cast<std::uint64_t>(sst.st_size));
      space != ERROR_SUCCESS) {
    return abort_copy(space);
  }
  std::vector<char> buf(1 << 20);
  off_t at = 0;
  if (sst.st_size > 0) before_change("CopyFileExW", to.parsed.full);
  // End of file ends the loop, not the size read earlier. With full reads, a 2.5 MiB file takes
  // chunks of 1, 1 and 0.5 MiB, reports three finished chunks, and stops when the fourth read
  // returns 0.
  for (;;) {
    // Polled once per chunk, also before the read that finds the end, so a cancel raised during
    // the last chunk's callback still aborts the copy.
    if (cancel && *cancel) return abort_copy(ERROR_REQUEST_ABORTED);
    const ssize_t n = ::pread(src.file->fd, buf.data(), buf.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abort_copy(plx::platform::error_from_errno(errno));
    }
    if (n == 0) break;
    // pwrite may accept fewer bytes than asked; put counts what has gone out, and the rest of the
    // chunk follows at the matching offset.
    for (ssize_t put = 0; put < n;) {
      const ssize_t w = ::pwrite(dst.file->fd, buf.data() + put, static_cast<std::size_t>(n - put), at + put);
      if (w < 0) {
        if (errno == EINTR) continue;
        return abort_copy(plx::platform::error_from_errno(errno));
      }
      put += w;
    }
    at += n;
    done.QuadPart = at;
    if (!quiet) {
      const DWORD r = progress(total, done, total, done, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr, data);
      if (r == PROGRESS_CANCEL || r == PROGRESS_STOP) return abort_copy(ERROR_REQUEST_ABORTED);
      quiet = r == PROGRESS_QUIET;
    }
  }
  // The copy keeps the source's attributes and last-write time.
  store_attributes_fd(dst.file->fd, attrs);
  // Set after the last write, because each write moves the modification time to now.
  struct timespec ts[2] = {sst.st_atim, sst.st_mtim};
  ::futimens(dst.file->fd, ts);
  return ERROR_SUCCESS;
}

DWORD copy_file(LPCWSTR existing, LPCWSTR new_name, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                DWORD flags) {
  resolved_path from, to;
  DWORD rc = resolve_drive_path(existing, from);
  if (rc != ERROR_SUCCESS) return rc;
  rc = resolve_drive_path(new_name, to);
  if (rc != ERROR_SUCCESS) return rc;
  return copy_resolved(from, to, progress, data, cancel, flags);
}

// Both are needed: an administrator running without elevation is refused like any other user.
bool elevated_admin() {
  const auto& p = plx::platform::current_machine().profile();
  return p.user_is_admin && p.elevated;
}

// Records the move without touching the file. The names are parsed and redirected but not looked
// up, so a missing source is not noticed here. A null new_name leaves the target unset, which is
// how Windows records a deletion at boot.
DWORD delay_move(LPCWSTR existing, LPCWSTR new_name, DWORD flags) {
  if (flags & MOVEFILE_COPY_ALLOWED) return ERROR_INVALID_PARAMETER;
  if (!elevated_admin()) return ERROR_ACCESS_DENIED;
  parsed_path from;
  DWORD rc = parse_path(existing ? existing : L"", from);
  if (rc != ERROR_SUCCESS) return rc;
  if (from.kind != path_kind::drive) return ERROR_INVALID_PARAMETER;
  pending_rename op;
  op.source = nt_path(redirect_path(from.full));
  if (new_name) {
    parsed_path to;
    rc = parse_path(new_name, to);
    if (rc != ERROR_SUCCESS) return rc;
    if (to.kind != path_kind::drive) return ERROR_INVALID_PARAMETER;
    // The leading "!" is the mark Windows uses in its pending rename list for a target that may be
    // replaced.
    op.target = ((flags & MOVEFILE_REPLACE_EXISTING) ? L"!" : L"") + nt_path(redirect_path(to.full));
  }
  before_change("MoveFileExW", L"delayed " + from.full);
  return append_pending_rename(op);
}

}  // namespace

namespace plx::platform::detail {

// Renames `from` (an existing file or folder) to the resolved `to`. Checks sharing of both ends, read-only
// targets and drive boundaries; `from_open` is the open-table entry to leave out (a rename by handle).
DWORD rename_path(const resolved_path& from, const resolved_path& to, bool replace, bool copy_allowed,
                  bool write_through, std::uint64_t from_open) {
  if (!from.host.parent_exists) return ERROR_PATH_NOT_FOUND;
  if (!from.host.exists) return ERROR_FILE_NOT_FOUND;
  if (!to.host.parent_exists) return ERROR_PATH_NOT_FOUND;
  // The resolutions' looks at both ends, made just before.
  struct stat sst = from.host.status;
  // A zero mode means the resolution brought no status along. lstat does not follow links, so a
  // link is moved itself and not what it points to.
  if (sst.st_mode == 0 && ::lstat(from.host.path.c_str(), &sst) != 0) return ERROR_FILE_NOT_FOUND;
  const bool dir = S_ISDIR(sst.st_mode);
  const file_key key{sst.st_dev, sst.st_ino};
  auto k = kernel();
  if (!from_open) {
    const DWORD rc = check_share(*k, key, DELETE, k_share_all);
    if (rc != ERROR_SUCCESS) return rc;
  }
  std::filesystem::path target = to.host.path;
  struct stat tst = to.host.status;
  if (to.host.exists && (tst.st_mode != 0 || ::lstat(to.host.path.c_str(), &tst) == 0)) {
    if (tst.st_dev == sst.st_dev && tst.st_ino == sst.st_ino && to.host.path != from.host.path) {
      // Another hard link of the same file: as on Windows, the move leaves the one name it moves to. The
      // host's rename would keep both.
      if (!replace) return ERROR_ALREADY_EXISTS;
      before_change("MoveFileExW", from.parsed.full + L" -> " + to.parsed.full);
      // Done while the name still exists, since the unlink below takes the path away.
      release_host_file(from.parsed.drive, from.host.path);
      if (::unlink(from.host.path.c_str()) != 0) return error_from_errno(errno);
      usn_path_changed(to.host.path);
      return ERROR_SUCCESS;
    }
    if (tst.st_dev == sst.st_dev && tst.st_ino == sst.st_ino) {
      // The same file under another spelling: a change of case only.
      target = to.host.path.parent_path() / to_utf8(to.parsed.full.substr(to.parsed.full.rfind(L'\\') + 1));
    } else {
      if (!replace) return ERROR_ALREADY_EXISTS;
      // Replacing works between files only; a folder at either end is refused even with replace
      // set.
      if (S_ISDIR(tst.st_mode) || dir) return ERROR_ACCESS_DENIED;
      if (path_attributes(to.host.path, tst) & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
      if (file_in_use(*k, file_key{tst.st_dev, tst.st_ino})) return ERROR_ACCESS_DENIED;
    }
  }
  if (from.parsed.drive != to.parsed.drive) {
    // Folders are not copied across drives, even when copying is allowed.
    if (!copy_allowed || dir) return ERROR_NOT_SAME_DEVICE;
    // The resolved ends, not their names: the names are already redirected and must not be again.
    const DWORD rc = copy_resolved(from, to, nullptr, nullptr, nullptr, 0);
    if (rc != ERROR_SUCCESS) return rc;
    if (path_attributes(from.host.path) & FILE_ATTRIBUTE_READONLY) {
      store_attributes(from.host.path, 0);  // the move takes the name away, whatever its attributes
    }
    // Reached only after a complete copy, so a failed copy leaves the source in place.
    before_change("MoveFileExW", from.parsed.full);
    release_host_file(from.parsed.drive, from.host.path);
    ::unlink(from.host.path.c_str());
    return ERROR_SUCCESS;
  }
  before_change("MoveFileExW", from.parsed.full + L" -> " + to.parsed.full);
  // The file about to be overwritten is released before the rename. In a change of case target
  // differs from the host path, so the file being renamed is not released as if it were replaced.
  if (to.host.exists && target == to.host.path) release_host_file(to.parsed.drive, to.host.path);
  if (::rename(from.host.path.c_str(), target.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST || errno == EISDIR) return ERROR_ACCESS_DENIED;
    if (errno == EINVAL) return ERROR_SHARING_VIOLATION;  // a folder into itself
    return error_from_errno(errno);
  }
  usn_path_changed(target);
  if (write_through) {
    // A rename is a change to the folder, so the folder is what gets synced. A failure to open it
    // is ignored, as the rename has already taken place.
    const int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail

BOOL WINAPI CopyFileExW(LPCWSTR existing, LPCWSTR new_name, LPPROGRESS_ROUTINE progress, LPVOID data,
                        LPBOOL cancel, DWORD flags) {
  if (!existing || !new_name) return fail(ERROR_INVALID_PARAMETER);
  const DWORD rc = copy_file(existing, new_name, progress, data, cancel, flags);
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

BOOL WINAPI CopyFileW(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists) {
  return CopyFileExW(existing, new_name, nullptr, nullptr, nullptr, fail_if_exists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

BOOL WINAPI MoveFileExW(LPCWSTR existing, LPCWSTR new_name, DWORD flags) {
  // Unknown flag bits are refused before either name is looked at.
  if (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_DELAY_UNTIL_REBOOT |
                MOVEFILE_WRITE_THROUGH | MOVEFILE_CREATE_HARDLINK | MOVEFILE_FAIL_IF_NOT_TRACKABLE)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (!existing) return fail(ERROR_INVALID_PARAMETER);
  // Comes before the null test on new_name, because a delayed move accepts a null target and an
  // immediate one does not.
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    const DWORD rc = delay_move(existing, new_name, flags);
    return rc == ERROR_SUCCESS ? TRUE : fail(rc);
  }
  if (!new_name) return fail(ERROR_INVALID_PARAMETER);
  resolved_path from, to;
  DWORD rc = resolve_drive_path(existing, from);
  if (rc != ERROR_SUCCESS) return fail(rc);
  rc = resolve_drive_path(new_name, to);
  if (rc != ERROR_SUCCESS) return fail(rc);
  rc = rename_path(from, to, flags & MOVEFILE_REPLACE_EXISTING, flags & MOVEFILE_COPY_ALLOWED,
                   flags & MOVEFILE_WRITE_THROUGH, 0);
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

// Allows a copy between drives but no replacement, so an existing target fails with
// ERROR_ALREADY_EXISTS.
BOOL WINAPI MoveFileW(LPCWSTR existing, LPCWSTR new_name) {
  return MoveFileExW(existing, new_name, MOVEFILE_COPY_ALLOWED);
}
