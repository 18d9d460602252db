// Reading and writing files through handles, the file pointer and the file size.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/paths.h"
#include "platform/volumes/detail/usn_journal.h"
#include "platform/volumes/detail/volume_space.h"
#include "platform/files/detail/file_object.h"
#include "platform/services/detail/device_requests.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"
#include "platform/files/files.h"
#include "platform/objects/objects.h"


using namespace plx::platform::detail;

namespace {

// Moves bytes between Windows handles and host descriptors. ReadFile and WriteFile look up the
// handle and send it one of three ways: to the device code, to a stream's own read or write, or
// through the file path here, which uses positional host calls. File transfers go through argument
// and access checks, then the lock test, then the transfer. The outcome is stored in the
// OVERLAPPED as one of these statuses, which GetOverlappedResult turns back into a Windows error.
// The file pointer is the descriptor's own offset, shared by the seek calls, synchronous transfers
// and SetEndOfFile.
constexpr ULONG_PTR k_status_success = 0;
constexpr ULONG_PTR k_status_end_of_file = 0xC0000011;
constexpr ULONG_PTR k_status_file_lock_conflict = 0xC0000054;
constexpr ULONG_PTR k_status_disk_full = 0xC000007F;

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Clears the event before a transfer, so a signal left from an earlier one is not taken for this
// one's completion.
void start_overlapped(LPOVERLAPPED ov) {
  if (ov && ov->hEvent) ResetEvent(ov->hEvent);
}

// Stores status and count before signalling, because a thread woken by the event may read them at
// once. Callers need not test for a null OVERLAPPED.
void complete_overlapped(LPOVERLAPPED ov, ULONG_PTR status, DWORD bytes) {
  if (!ov) return;
  ov->Internal = status;
  ov->InternalHigh = bytes;
  if (ov->hEvent) SetEvent(ov->hEvent);
}

// The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. OffsetHigh 1
// and Offset 0x10 give 0x100000010.
std::uint64_t overlapped_offset(const OVERLAPPED& ov) {
  return (static_cast<std::uint64_t>(ov.u.s.OffsetHigh) << 32) | ov.u.s.Offset;
}

// Windows byte-range locks are mandatory: another handle's lock stops reads (exclusive locks) and writes
// (any lock) of the bytes it covers. Own locks are not reported by the host, so they never block.
bool blocked_by_lock(int fd, std::uint64_t offset, std::uint64_t length, bool write) {
  // An empty transfer touches no byte, and host offsets are signed 64-bit, so no host lock can
  // start beyond INT64_MAX.
  if (length == 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  struct flock fl {};
  // A read probe conflicts only with write locks, a write probe with both kinds, which yields the
  // two rules above.
  fl.l_type = write ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  const std::uint64_t room = static_cast<std::uint64_t>(INT64_MAX) - offset;
  fl.l_len = static_cast<off_t>(length < room ? length : room);
  // At offset INT64_MAX the room is 0, and the host would take a length of 0 as everything up to
  // the end of the file.
  if (fl.l_len == 0) return false;
  // The query takes no lock. It fills fl with a conflicting lock if there is one, and otherwise
  // sets l_type to F_UNLCK.
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// The stream of a non-file handle, or nullptr (last error set) when the handle is not I/O capable.
stream_object* stream_of(const std::shared_ptr<object>& obj) {
  auto* s = dynamic_cast<stream_object*>(obj.get());
  if (!s) SetLastError(ERROR_INVALID_HANDLE);
  return s;
}

// Moves bytes through a pipe or device handle and completes the overlapped structure as a file would.
template <typename Transfer>
BOOL stream_transfer(const std::shared_ptr<object>& obj, LPDWORD moved, LPOVERLAPPED overlapped, Transfer transfer) {
  stream_object* s = stream_of(obj);
  if (!s) return FALSE;
  DWORD done = 0;
  const DWORD rc = transfer(*s, done);
  if (moved) *moved = done;
  // The count and the OVERLAPPED are filled in on failure too. The OVERLAPPED gets one general
  // failure status whatever rc is, which GetOverlappedResult reports as ERROR_GEN_FAILURE; the
  // precise error is only in the last error.
  complete_overlapped(overlapped, rc == ERROR_SUCCESS ? k_status_success : 0xC0000001, done);
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

}  // namespace

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read, LPOVERLAPPED overlapped) {
  // Cleared before the first check, so no early return leaves an old count behind.
  if (read) *read = 0;
  auto obj = lookup_handle(file);
  if (!obj) return FALSE;
  // Devices branch off before the file checks and take the OVERLAPPED along, since their requests
  // can stay pending.
  if (auto device = std::dynamic_pointer_cast<device_object>(obj)) {
    if (!buffer && to_read) return fail(ERROR_NOACCESS);
    return device_transfer(*device, plx::platform::device_request::operation::read, 0, nullptr, 0, buffer, to_read,
                           read, overlapped);
  }
  auto f = std::dynamic_pointer_cast<file_object>(obj);
  if (!f) {
    return stream_transfer(obj, read, overlapped,
                           [&](stream_object& s, DWORD& done) { return s.read(buffer, to_read, done); });
  }
  if (!read && !overlapped) return fail(ERROR_INVALID_PARAMETER);
  // Reads do not advance the pointer of an overlapped handle, so the offset has to come from the
  // structure.
  if (f->overlapped() && !overlapped) return fail(ERROR_INVALID_PARAMETER);
  if (!(f->access & FILE_READ_DATA)) return fail(ERROR_ACCESS_DENIED);
  if (f->directory) return fail(ERROR_INVALID_FUNCTION);
  if (!buffer && to_read) return fail(ERROR_NOACCESS);

  std::uint64_t offset = overlapped ? overlapped_offset(*overlapped)
                                    : static_cast<std::uint64_t>(::lseek(f->fd, 0, SEEK_CUR));
  start_overlapped(overlapped);
  // Asked where the handle's exclusive locks are: its shared ones never stop a read.
  if (blocked_by_lock(f->exclusive_lock_fd(), offset, to_read, false)) {
    complete_overlapped(overlapped, k_status_file_lock_conflict, 0);
    return fail(ERROR_LOCK_VIOLATION);
  }
  DWORD total = 0;
  auto* out = static_cast<char*>(buffer);
  // pread may return fewer bytes than asked, so the loop goes on until the request is full or a 0
  // marks the end of the file. An interrupted call is repeated at the same place, as total has not
  // moved.
  while (total < to_read) {
    const ssize_t n = ::pread(f->fd, out + total, to_read - total, static_cast<off_t>(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(plx::platform::error_from_errno(errno));
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  // A synchronous handle's pointer follows every transfer, even one at an explicit offset.
  if (!f->overlapped()) ::lseek(f->fd, static_cast<off_t>(offset + total), SEEK_SET);
  if (read) *read = total;
  // The end of the file is an error only with an OVERLAPPED. Reading at offset 10 of a 10-byte
  // file then gives ERROR_HANDLE_EOF; without one the call succeeds with 0 bytes. A partial read
  // succeeds either way.
  if (overlapped && total == 0 && to_read > 0) {
    complete_overlapped(overlapped, k_status_end_of_file, 0);
    return fail(ERROR_HANDLE_EOF);
  }
  complete_overlapped(overlapped, k_status_success, total);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// The profile's "faults.disk_full": a write that would carry a named file beyond its byte limit fails as on a
// full disk, and writes nothing.
// The file's path is asked for only when there is a fault to compare it with.
bool beyond_disk_full_limit(const file_object& f, std::uint64_t end) {
  // The limit is compared with where the write would end: with a limit of 1000, 10 bytes at offset
  // 990 pass and 11 do not.
  const Json::Value& faults = plx::platform::current_machine().profile().document["faults"]["disk_full"];
  if (!faults.isArray() || faults.empty()) return false;
  const std::wstring path = host_to_windows(f.host_path());
  for (const auto& fault : faults) {
    // An entry whose path or byte count is missing or of the wrong type is ignored.
    if (!fault["path"].isString() || !fault["bytes"].isUInt64()) continue;
    if (plx::platform::iequals(plx::platform::from_utf8(fault["path"].asString()), path) &&
        end > fault["bytes"].asUInt64())
      return true;
  }
  return false;
}

}  // namespace

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto obj = lookup_handle(file);
  if (!obj) return FALSE;
  if (auto device = std::dynamic_pointer_cast<device_object>(obj)) {
    if (!buffer && to_write) return fail(ERROR_NOACCESS);
    return device_transfer(*device, plx::platform::device_request::operation::write, 0, buffer, to_write, nullptr, 0,
                           written, overlapped);
  }
  auto f = std::dynamic_pointer_cast<file_object>(obj);
  if (!f) {
    return stream_transfer(obj, written, overlapped,
                           [&](stream_object& s, DWORD& done) { return s.write(buffer, to_write, done); });
  }
  if (!written && !overlapped) return fail(ERROR_INVALID_PARAMETER);
  if (f->overlapped() && !overlapped) return fail(ERROR_INVALID_PARAMETER);
  if (!(f->access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) return fail(ERROR_ACCESS_DENIED);
  if (f->directory) return fail(ERROR_INVALID_FUNCTION);
  if (!buffer && to_write) return fail(ERROR_NOACCESS);

  struct stat st {};
  ::fstat(f->fd, &st);
  std::uint64_t offset = 0;
  // A handle with the append right but not the data right can only add at the end, whatever offset
  // it gives. An OVERLAPPED with both offset halves at 0xFFFFFFFF asks for the same.
  const bool append_only = !(f->access & FILE_WRITE_DATA);
  const bool append =
      append_only || (overlapped && overlapped->u.s.Offset == 0xFFFFFFFF && overlapped->u.s.OffsetHigh == 0xFFFFFFFF);
  if (append) {
    // This offset serves the limit, lock and growth checks; the host picks the real place when the
    // append is written.
    offset = static_cast<std::uint64_t>(st.st_size);
  } else if (overlapped) {
    offset = overlapped_offset(*overlapped);
  } else {
    offset = static_cast<std::uint64_t>(::lseek(f->fd, 0, SEEK_CUR));
  }
  if (to_write && beyond_disk_full_limit(*f, offset + to_write))
    return fail(ERROR_DISK_FULL);
  start_overlapped(overlapped);
  // The handle's own descriptor is enough here: file_locks.cpp puts exclusive locks on another one
  // only when this one is read-only, and that could not write anyway.
  if (blocked_by_lock(f->fd, offset, to_write, true)) {
    complete_overlapped(overlapped, k_status_file_lock_conflict, 0);
    return fail(ERROR_LOCK_VIOLATION);
  }
  // The bytes past the end come off the drive's free bytes; a write that does not fit writes nothing.
  const std::uint64_t old_size = static_cast<std::uint64_t>(st.st_size);
  // Writing 30 bytes at offset 90 of a 100-byte file grows it by 20. A write that stays inside the
  // file claims 0.
  const std::uint64_t growth = offset + to_write > old_size ? offset + to_write - old_size : 0;
  if (const DWORD rc = claim_volume_bytes(f->drive, growth); rc != ERROR_SUCCESS) {
    complete_overlapped(overlapped, k_status_disk_full, 0);
    return fail(rc);
  }
  DWORD total = 0;
  const auto* in = static_cast<const char*>(buffer);
  // Reached only once the checks above have passed, and skipped for an empty write, which changes
  // nothing.
  if (to_write) before_change_of("WriteFile", [&] { return host_to_windows(f->host_path()); });
  while (total < to_write) {
    // Appends land at the end as one write even when other handles and processes append at the same time.
    iovec piece{const_cast<char*>(in + total), to_write - total};
    // With RWF_APPEND the host ignores the offset when placing the data, but -1 makes it move the
    // descriptor's own offset. That is why the pointer is not set again below after an append.
    const ssize_t n = append ? ::pwritev2(f->fd, &piece, 1, -1, RWF_APPEND)
                             : ::pwrite(f->fd, in + total, to_write - total, static_cast<off_t>(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      const DWORD error = plx::platform::error_from_errno(errno);
      // Returns the claimed bytes by which the file did not grow. If the 30-byte write above stops
      // after 15, the file grew by 5, so 15 of the 20 go back.
      const std::uint64_t grown = offset + total > old_size ? offset + total - old_size : 0;
      release_volume_bytes(f->drive, growth - std::min(growth, grown));
      if (written) *written = total;
      return fail(error);
    }
    total += static_cast<DWORD>(n);
  }
  if (!f->overlapped() && !append) ::lseek(f->fd, static_cast<off_t>(offset + total), SEEK_SET);
  if (total) usn_file_changed(f->fd);
  // The exchange lets only the first write that moved bytes store the attribute, sparing later
  // ones the work. The existing attributes are kept.
  if (total && !f->archive_marked.exchange(true)) {
    store_attributes_fd(f->fd, fd_attributes(f->fd, st) | FILE_ATTRIBUTE_ARCHIVE);
  }
  if (written) *written = total;
  complete_overlapped(overlapped, k_status_success, total);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  // Only checks that the handle is valid; the result is read from the structure alone.
  if (!lookup_handle(file)) return FALSE;
  if (!overlapped || !transferred) return fail(ERROR_INVALID_PARAMETER);
  // Directory change reads and device requests stay pending; they complete by setting their event.
  if (overlapped->Internal == 0x103 && wait && overlapped->hEvent) {
    // A signalled event does not prove completion, so the status is checked again after each wake.
    while (__atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE) == 0x103) {
      if (WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) return FALSE;
    }
  }
  if (__atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE) == 0x103) return fail(ERROR_IO_INCOMPLETE);
  *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  // The count has already been handed over, so the caller has it on the failures below too.
  switch (overlapped->Internal) {
    case k_status_success: return TRUE;
    case 0x10C: return TRUE;  // STATUS_NOTIFY_ENUM_DIR: a change read that overflowed, 0 bytes
    case 0xC0000120: return fail(ERROR_OPERATION_ABORTED);
    case 0xC0000022: return fail(ERROR_ACCESS_DENIED);
    case k_status_end_of_file: return fail(ERROR_HANDLE_EOF);
    case k_status_file_lock_conflict: return fail(ERROR_LOCK_VIOLATION);
    case k_status_disk_full: return fail(ERROR_DISK_FULL);
    // A status of 0xC0070005, for instance, gives error 5. Any other value becomes
    // ERROR_GEN_FAILURE.
    default:
      // A device's completion carries its Windows error (device_requests.h).
      if ((overlapped->Internal & 0xFFFF0000) == 0xC0070000) return fail(overlapped->Internal & 0xFFFF);
      return fail(ERROR_GEN_FAILURE);
  }
}

BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position, DWORD method) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  std::int64_t base = 0;
  switch (method) {
    case FILE_BEGIN: break;
    case FILE_CURRENT: base = ::lseek(f->fd, 0, SEEK_CUR); break;
    case FILE_END: {
      struct stat st {};
      ::fstat(f->fd, &st);
      base = st.st_size;
      break;
    }
    default: return fail(ERROR_INVALID_PARAMETER);
  }
  std::int64_t target = 0;
  // Signed overflow is undefined, so the sum is checked before its sign is tested.
  if (__builtin_add_overflow(base, distance.QuadPart, &target)) return fail(ERROR_INVALID_PARAMETER);
  // A target before the start is refused with the pointer unmoved. One past the end is allowed and
  // does not by itself grow the file.
  if (target < 0) return fail(ERROR_NEGATIVE_SEEK);
  if (::lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) return fail(plx::platform::error_from_errno(errno));
  if (new_position) new_position->QuadPart = target;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method) {
  LARGE_INTEGER d;
  // With a high part, the low part is unsigned: high 0 and distance -1 mean 4294967295 forward.
  // Without one, the distance is signed and -1 means one byte back. The DWORD cast stops sign
  // extension from overwriting the high half.
  d.QuadPart = distance_high ? ((static_cast<std::int64_t>(*distance_high) << 32) | static_cast<DWORD>(distance))
                             : static_cast<std::int64_t>(distance);
  LARGE_INTEGER pos;
  if (!SetFilePointerEx(file, d, &pos, method)) return INVALID_SET_FILE_POINTER;
  // The limit is one below 0xFFFFFFFF because that value is the failure result itself.
  if (distance_high) {
    *distance_high = pos.u.HighPart;
  } else if (pos.QuadPart > 0xFFFFFFFELL) {
    // The new position does not fit the 32-bit result the caller can read.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Callers tell a position of 0xFFFFFFFF from a failure by the last error.
  SetLastError(ERROR_SUCCESS);
  return pos.u.LowPart;
}

BOOL WINAPI SetEndOfFile(HANDLE file) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  if (!(f->access & FILE_WRITE_DATA)) return fail(ERROR_ACCESS_DENIED);
  if (f->directory) return fail(ERROR_INVALID_FUNCTION);
  // The new end is the current file pointer, so callers seek first. The file may shrink or grow.
  const off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  const DWORD rc = resize_handle_file(*f, static_cast<std::uint64_t>(pos), "SetEndOfFile");
  if (rc != ERROR_SUCCESS) return fail(rc);
  usn_file_changed(f->fd);
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
  auto obj = lookup_handle(file);
  if (!obj) return FALSE;
  auto f = std::dynamic_pointer_cast<file_object>(obj);
  if (!f) {
    stream_object* s = stream_of(obj);
    if (!s) return FALSE;
    const DWORD rc = s->flush();
    return rc == ERROR_SUCCESS ? TRUE : fail(rc);
  }
  if (!(f->access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) return fail(ERROR_ACCESS_DENIED);
  // fsync gives EINVAL for objects that do not support syncing, so that counts as success.
  if (::fsync(f->fd) != 0 && errno != EINVAL) return fail(plx::platform::error_from_errno(errno));
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  auto f = lookup_file(file);
  if (!f) return FALSE;
  if (!size) return fail(ERROR_INVALID_PARAMETER);
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return fail(plx::platform::error_from_errno(errno));
  size->QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD size_high) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(file, &s)) return INVALID_FILE_SIZE;
  if (size_high) *size_high = static_cast<DWORD>(s.u.HighPart);
  // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE but can be real: 0x1FFFFFFFF bytes give high
  // 1 and that low half. Clearing the last error lets callers tell the two apart.
  SetLastError(ERROR_SUCCESS);
  return s.u.LowPart;
}

DWORD WINAPI GetFileType(HANDLE file) {
  auto obj = lookup_handle(file);
  if (!obj) return FILE_TYPE_UNKNOWN;
  if (std::dynamic_pointer_cast<file_object>(obj)) return FILE_TYPE_DISK;
  if (obj->kind() == object_kind::pipe) return FILE_TYPE_PIPE;
  if (obj->kind() == object_kind::device) return FILE_TYPE_CHAR;
  // The handle is valid here but names an object that is no file, pipe or device.
  SetLastError(ERROR_INVALID_HANDLE);
  return FILE_TYPE_UNKNOWN;
}
