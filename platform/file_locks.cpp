// Byte-range locks as open-file-description locks, with Windows' rules on top: a handle's exclusive lock
// excludes overlapping locks even of the same handle, unlocking must name exactly a locked range, and
// zero-length ranges lock nothing (the host would read length 0 as "to the end").
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/detail/file_object.h"
#include "platform/errors.h"
#include "platform/files.h"

using namespace plx::platform::detail;

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

bool overlaps(const lock_range& a, std::uint64_t offset, std::uint64_t length) {
  if (a.length == 0 || length == 0) return false;
  const std::uint64_t a_end = a.offset + a.length - 1 < a.offset ? ~0ULL : a.offset + a.length - 1;
  const std::uint64_t end = offset + length - 1 < offset ? ~0ULL : offset + length - 1;
  return a.offset <= end && offset <= a_end;
}

// The part of a range the host can express (offsets are signed 64-bit there).
bool host_range(std::uint64_t offset, std::uint64_t length, struct flock& fl) {
  if (length == 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  const std::uint64_t room = static_cast<std::uint64_t>(INT64_MAX) - offset;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length < room ? length : room);
  return fl.l_len > 0;
}

int host_lock(int fd, const lock_range& r, bool wait) {
  struct flock fl {};
  if (!host_range(r.offset, r.length, fl)) return 0;
  fl.l_type = r.exclusive ? F_WRLCK : F_RDLCK;
  while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

BOOL lock(HANDLE file, std::uint64_t offset, std::uint64_t length, bool exclusive, bool wait) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  if (!(f->access & (FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA))) return fail(ERROR_ACCESS_DENIED);
  if (f->directory) return fail(ERROR_INVALID_FUNCTION);
  std::unique_lock<std::mutex> g(f->lock);
  for (const auto& held : f->locks) {
    if (overlaps(held, offset, length) && (held.exclusive || exclusive)) return fail(ERROR_LOCK_VIOLATION);
  }
  const lock_range r{offset, length, exclusive};
  // The range is reserved before the host call, which may wait: another thread of this handle must see it, as
  // the host never makes a description's own locks conflict.
  f->locks.push_back(r);
  g.unlock();
  const int err = host_lock(f->fd, r, wait);
  if (!err) return TRUE;
  g.lock();
  auto reserved = std::find_if(f->locks.rbegin(), f->locks.rend(), [&](const lock_range& held) {
    return held.offset == r.offset && held.length == r.length && held.exclusive == r.exclusive;
  });
  if (reserved != f->locks.rend()) f->locks.erase(std::next(reserved).base());
  if (err == EAGAIN || err == EACCES || err == EDEADLK) return fail(ERROR_LOCK_VIOLATION);
  return fail(plx::platform::error_from_errno(err));
}

BOOL unlock(HANDLE file, std::uint64_t offset, std::uint64_t length) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  std::lock_guard<std::mutex> g(f->lock);
  auto it = std::find_if(f->locks.begin(), f->locks.end(),
                         [&](const lock_range& r) { return r.offset == offset && r.length == length; });
  if (it == f->locks.end()) return fail(ERROR_NOT_LOCKED);
  const lock_range gone = *it;
  f->locks.erase(it);
  struct flock fl {};
  if (host_range(gone.offset, gone.length, fl)) {
    fl.l_type = F_UNLCK;
    ::fcntl(f->fd, F_OFD_SETLK, &fl);
    // Restore what other ranges of this handle still hold inside the released bytes.
    for (const auto& r : f->locks) {
      if (overlaps(r, gone.offset, gone.length)) host_lock(f->fd, r, false);
    }
  }
  return TRUE;
}

std::uint64_t join(DWORD low, DWORD high) { return (static_cast<std::uint64_t>(high) << 32) | low; }

}  // namespace

BOOL WINAPI LockFile(HANDLE file, DWORD offset_low, DWORD offset_high, DWORD bytes_low, DWORD bytes_high) {
  return lock(file, join(offset_low, offset_high), join(bytes_low, bytes_high), true, false);
}

BOOL WINAPI UnlockFile(HANDLE file, DWORD offset_low, DWORD offset_high, DWORD bytes_low, DWORD bytes_high) {
  return unlock(file, join(offset_low, offset_high), join(bytes_low, bytes_high));
}

BOOL WINAPI LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytes_low, DWORD bytes_high,
                       LPOVERLAPPED overlapped) {
  if (!overlapped || reserved != 0 || (flags & ~(LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK))) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  const BOOL ok = lock(file, join(overlapped->u.s.Offset, overlapped->u.s.OffsetHigh), join(bytes_low, bytes_high),
                       flags & LOCKFILE_EXCLUSIVE_LOCK, !(flags & LOCKFILE_FAIL_IMMEDIATELY));
  overlapped->Internal = ok ? 0 : 0xC0000054;
  overlapped->InternalHigh = 0;
  return ok;
}

BOOL WINAPI UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytes_low, DWORD bytes_high, LPOVERLAPPED overlapped) {
  if (!overlapped || reserved != 0) return fail(ERROR_INVALID_PARAMETER);
  return unlock(file, join(overlapped->u.s.Offset, overlapped->u.s.OffsetHigh), join(bytes_low, bytes_high));
}
