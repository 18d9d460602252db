// Byte-range locks as open-file-description locks, with Windows' rules on top: a handle's exclusive lock
// excludes overlapping locks even of the same handle, unlocking must name exactly a locked range, and
// zero-length ranges lock nothing (the host would read length 0 as "to the end").
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "platform/files/detail/file_object.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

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

// The descriptor that carries a lock of the handle: shared locks stay on its own, exclusive ones go where
// exclusive_lock_fd() says. Called with the handle's lock held.
int held_on(const file_object& f, bool exclusive) { return exclusive ? f.exclusive_lock_fd() : f.fd; }

// As held_on, making the writable description of a handle that only reads at its first exclusive lock: a
// description of the handle's own, so that its locks exclude every other handle, in this process or another,
// and go when the handle closes. -1 with errno set when the host refuses to open the file for writing.
int take_on(file_object& f, bool exclusive) {
  const int held = held_on(f, exclusive);
  if (held != f.fd || !exclusive || (::fcntl(f.fd, F_GETFL) & O_ACCMODE) != O_RDONLY) return held;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", f.fd);
  // Through the handle's own descriptor: the same file whatever became of its name.
  const int writable = ::open(self, O_RDWR | O_CLOEXEC);
  if (writable >= 0) f.lock_fd = writable;
  return writable;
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
  // A range the host cannot express locks nothing there, and needs no descriptor made for it.
  struct flock on_host {};
  const int fd = host_range(offset, length, on_host) ? take_on(*f, exclusive) : f->fd;
  if (fd < 0) return fail(plx::platform::error_from_errno(errno));
  // The range is reserved before the host call, which may wait: another thread of this handle must see it, as
  // the host never makes a description's own locks conflict.
  f->locks.push_back(r);
  g.unlock();
  const int err = host_lock(fd, r, wait);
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
    const int fd = held_on(*f, gone.exclusive);
    fl.l_type = F_UNLCK;
    ::fcntl(fd, F_OFD_SETLK, &fl);
    // Restore what other ranges of this handle still hold on that descriptor inside the released bytes.
    for (const auto& r : f->locks) {
      if (held_on(*f, r.exclusive) == fd && overlaps(r, gone.offset, gone.length)) host_lock(fd, r, false);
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
