#include "platform/machine/detail/change_points.h"
#include "platform/files/detail/paths.h"
#include "platform/files/detail/file_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/detail/file_meta.h"
#include "platform/volumes/detail/usn_journal.h"
#include "platform/volumes/detail/volume_space.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

file_object::~file_object() {
  // The name goes with the last open of a file marked for deletion, in whichever process closes it; with
  // POSIX semantics it goes with this one and the other opens keep only the data.
  const bool posix = delete_pending && posix_delete;
  if (posix && kernel) set_delete_pending(*kernel, share_id, false);
  const bool last = kernel ? release_share(*kernel, share_id, delete_pending && !posix) : delete_pending.load();
  if (last || posix) {
    const std::filesystem::path p = host_path();
    if (!p.empty()) {
      before_change_of("CloseHandle", [&] { return host_to_windows(p); });
      if (directory && !link) {
        ::rmdir(p.c_str());
      } else {
        release_host_file(drive, p);
        ::unlink(p.c_str());
      }
    }
  }
  if (lock_fd >= 0) ::close(lock_fd);
  if (fd >= 0) ::close(fd);
}

std::filesystem::path file_object::host_path() const {
  char proc[64];
  std::snprintf(proc, sizeof(proc), "/proc/self/fd/%d", fd);
  char buf[8192];
  const ssize_t n = ::readlink(proc, buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  std::string s(buf, static_cast<std::size_t>(n));
  static const std::string k_deleted = " (deleted)";
  if (s.size() > k_deleted.size() && s.compare(s.size() - k_deleted.size(), k_deleted.size(), k_deleted) == 0) {
    struct stat st {};
    // A name that really ends in " (deleted)" still exists; a removed file does not.
    if (::stat(s.c_str(), &st) != 0 || st.st_ino != key.ino) return {};
  }
  return s;
}

std::wstring file_object::windows_path() const {
  const auto p = host_path();
  return p.empty() ? std::wstring() : host_to_windows(p);
}

std::shared_ptr<file_object> lookup_file(HANDLE handle) {
  auto obj = lookup_handle(handle);
  auto f = std::dynamic_pointer_cast<file_object>(obj);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

ACCESS_MASK map_file_access(ACCESS_MASK desired) {
  ACCESS_MASK a = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (desired & GENERIC_READ) a |= FILE_GENERIC_READ;
  if (desired & GENERIC_WRITE) a |= FILE_GENERIC_WRITE;
  if (desired & GENERIC_EXECUTE) a |= FILE_GENERIC_EXECUTE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) a |= FILE_ALL_ACCESS;
  return a;
}

namespace {

// Writable only for a handle that writes: a descriptor open for writing anywhere stops the host from starting
// the file as a program, and Windows starts a program that other handles only read.
int open_existing_file(const std::filesystem::path& p, bool need_write, DWORD flags, int& err) {
  int extra = O_CLOEXEC;
  if (flags & FILE_FLAG_WRITE_THROUGH) extra |= O_DSYNC;
  const int fd = ::open(p.c_str(), (need_write ? O_RDWR : O_RDONLY) | extra);
  err = fd < 0 ? errno : 0;
  return fd;
}

}  // namespace

DWORD open_file(const resolved_path& path, const open_request& req, open_result& out) {
  out = open_result{};
  const host_path& host = path.host;
  if (!host.parent_exists) return ERROR_PATH_NOT_FOUND;
  const DWORD flags = req.flags_and_attributes & 0xFFF00000u;
  const DWORD given_attributes = req.flags_and_attributes & k_stored_attributes;
  const bool want_write = req.access & (FILE_WRITE_DATA | FILE_APPEND_DATA);
  const DWORD disp = req.disposition;

  for (int attempt = 0; attempt < 4; ++attempt) {
    // The first look is the one the resolution made (a name it found missing is created exclusively, so one
    // made meanwhile sends the decision round again); a decision made again looks afresh.
    struct stat lst = attempt == 0 ? host.status : (struct stat){};
    bool exists = attempt == 0 && !host.exists ? false : lst.st_mode != 0 || ::lstat(host.path.c_str(), &lst) == 0;
    const bool is_link = exists && S_ISLNK(lst.st_mode);
    const bool open_link = is_link && (flags & FILE_FLAG_OPEN_REPARSE_POINT);
    struct stat st = lst;
    if (exists && is_link && !open_link && ::stat(host.path.c_str(), &st) != 0) {
      if (disp == OPEN_EXISTING || disp == TRUNCATE_EXISTING) return ERROR_FILE_NOT_FOUND;
      exists = false;  // a dangling link: creating goes through it
    }
    const bool is_dir = exists && !open_link && S_ISDIR(st.st_mode);
    if (path.parsed.trailing_separator && !is_dir) return ERROR_INVALID_NAME;
    // A name marked for deletion can be neither opened nor created again until its last handle closes.
    if (exists && delete_pending(*kernel(), file_key{static_cast<std::uint64_t>(st.st_dev),
                                                     static_cast<std::uint64_t>(st.st_ino)})) {
      return ERROR_ACCESS_DENIED;
    }

    int fd = -1;
    bool created = false;
    if (exists) {
      if (disp == CREATE_NEW) return ERROR_FILE_EXISTS;
      if (is_dir || (open_link && S_ISDIR(st.st_mode))) {
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS)) return ERROR_ACCESS_DENIED;
        if (disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING) return ERROR_ACCESS_DENIED;
      }
      if (open_link) {
        fd = ::open(host.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return error_from_errno(errno);
      } else if (is_dir) {
        fd = ::open(host.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return error_from_errno(errno);
      } else {
        const bool replaces = disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING;
        // Only a change of the file asks its stored attributes: a plain read open needs none of them.
        const bool changes = want_write || replaces || (flags & FILE_FLAG_DELETE_ON_CLOSE);
        const DWORD attrs = changes ? path_attributes(host.path, lst) : INVALID_FILE_ATTRIBUTES;
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
        if (disp == CREATE_ALWAYS && attrs != INVALID_FILE_ATTRIBUTES &&
            (attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~given_attributes)) {
          return ERROR_ACCESS_DENIED;
        }
        int err = 0;
        fd = open_existing_file(host.path, want_write || replaces, flags, err);
        if (fd < 0) {
          if (err == ENOENT) continue;  // removed under us: decide again
          return error_from_errno(err);
        }
      }
    } else {
      if (disp == OPEN_EXISTING || disp == TRUNCATE_EXISTING) return ERROR_FILE_NOT_FOUND;
      int extra = O_CLOEXEC;
      if (flags & FILE_FLAG_WRITE_THROUGH) extra |= O_DSYNC;
      before_change("CreateFileW", path.parsed.full);
      // Windows runs any file whose content is a program (the default ACL grants execution); the mode stands
      // for that ACL, and CreateProcessW's content check decides.
      fd = ::open(host.path.c_str(), O_RDWR | O_CREAT | O_EXCL | extra, 0755);
      if (fd < 0) {
        if (errno == EEXIST) continue;  // created under us: open it as existing
        if (errno == ENOENT || errno == ENOTDIR) return ERROR_PATH_NOT_FOUND;
        return error_from_errno(errno);
      }
      created = true;
    }

    struct stat fst {};
    ::fstat(fd, &fst);
    auto file = std::make_shared<file_object>();
    file->fd = fd;
    file->directory = is_dir || (open_link && S_ISDIR(st.st_mode));
    file->link = open_link;
    file->flags = flags;
    file->share = req.share;
    file->access = req.access;
    file->key = file_key{static_cast<std::uint64_t>(fst.st_dev), static_cast<std::uint64_t>(fst.st_ino)};
    file->drive = path.parsed.drive;
    file->kernel = kernel();
    const DWORD rc = claim_share(*file->kernel, file->key, req.access, req.share, file->share_id);
    if (rc != ERROR_SUCCESS) {
      if (created) ::unlink(host.path.c_str());
      file->kernel.reset();
      return rc;
    }
    if (created) {
      store_new_attributes_fd(fd, given_attributes | FILE_ATTRIBUTE_ARCHIVE);
      inherit_compression(host.path);
      store_creation_time_fd(fd, host_now_filetime());
      file->archive_marked = true;
    } else if (disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING) {
      before_change("CreateFileW", path.parsed.full);
      if (fst.st_size == 0) {
        // Already empty: only the times change. The host's truncation would also make its file system
        // write the file back at close, which an overwrite of an empty file does not need.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        if (::futimens(fd, times) != 0) return error_from_errno(errno);
      } else if (::ftruncate(fd, 0) != 0) {
        return error_from_errno(errno);
      }
      release_volume_bytes(file->drive, static_cast<std::uint64_t>(fst.st_size));
      usn_file_changed(fd);
      if (disp == CREATE_ALWAYS) {
        store_attributes_fd(fd, given_attributes | FILE_ATTRIBUTE_ARCHIVE);
        file->archive_marked = true;
      }
    }
    if (flags & FILE_FLAG_DELETE_ON_CLOSE) file->delete_pending = true;
    out.file = std::move(file);
    out.existed = exists;
    return ERROR_SUCCESS;
  }
  return ERROR_SHARING_VIOLATION;  // the name kept changing under us
}

DWORD resize_handle_file(file_object& f, std::uint64_t size, const char* api) {
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return error_from_errno(errno);
  const auto old_size = static_cast<std::uint64_t>(st.st_size);
  if (size > old_size) {
    if (const DWORD rc = claim_volume_bytes(f.drive, size - old_size); rc != ERROR_SUCCESS) return rc;
  }
  if (api) before_change_of(api, [&] { return host_to_windows(f.host_path()); });
  if (::ftruncate(f.fd, static_cast<off_t>(size)) != 0) {
    const DWORD rc = error_from_errno(errno);
    if (size > old_size) release_volume_bytes(f.drive, size - old_size);
    return rc;
  }
  if (size < old_size) release_volume_bytes(f.drive, old_size - size);
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail
