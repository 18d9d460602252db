// An exclusive lock on a host file, held for a scope: serialises one read-modify-write of machine state
// across every process of the machine. The file is created when missing; a lock that cannot be taken leaves
// the scope unserialised rather than failing it.
//
// Thread safety: one object per scope; flock locks belong to the open file description, so two threads of a
// process each opening their own lock exclude each other as well.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace plx::platform::detail {

class host_file_lock {
 public:
  explicit host_file_lock(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~host_file_lock() {
    if (fd_ >= 0) ::close(fd_);
  }
  host_file_lock(const host_file_lock&) = delete;
  host_file_lock& operator=(const host_file_lock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace plx::platform::detail
