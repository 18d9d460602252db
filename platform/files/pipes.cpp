#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/files/detail/process_pipe.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"

namespace plx::platform::detail {

pipe_end::~pipe_end() {
  if (fd_ >= 0) ::close(fd_);
}

DWORD pipe_end::read(void* buffer, DWORD bytes, DWORD& done) {
  done = 0;
  if (!reads_) return ERROR_ACCESS_DENIED;
  if (bytes == 0) return ERROR_SUCCESS;
  ssize_t n;
  do {
    n = ::read(fd_, buffer, bytes);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return error_from_errno(errno);
  if (n == 0) return ERROR_BROKEN_PIPE;
  done = static_cast<DWORD>(n);
  return ERROR_SUCCESS;
}

DWORD pipe_end::write(const void* buffer, DWORD bytes, DWORD& done) {
  done = 0;
  if (reads_) return ERROR_ACCESS_DENIED;
  // A write without readers raises SIGPIPE on Linux; Windows programs get an error instead. The signal is
  // blocked for this thread and a pending one consumed, leaving the process's dispositions alone.
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  DWORD error = ERROR_SUCCESS;
  DWORD written = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (written < bytes) {
    const ssize_t n = ::write(fd_, p + written, bytes - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno == EPIPE ? ERROR_NO_DATA : error_from_errno(errno);
      break;
    }
    written += static_cast<DWORD>(n);
  }
  if (error == ERROR_NO_DATA) {
    const timespec zero{};
    while (sigtimedwait(&pipe_only, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  done = written;
  return error;
}

}  // namespace plx::platform::detail

using plx::platform::detail::pipe_end;

BOOL WINAPI CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize) {
  if (!hReadPipe || !hWritePipe) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    plx::platform::set_last_error_from_errno(errno);
    return FALSE;
  }
  // The host default (64 KiB) already exceeds what callers usually ask for; larger requests are honoured.
  if (nSize > 65536) ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(nSize));
  const bool inherit = lpPipeAttributes && lpPipeAttributes->bInheritHandle;
  auto reader = std::make_shared<pipe_end>(fds[0], true);
  auto writer = std::make_shared<pipe_end>(fds[1], false);
  reader->access = 0x00120089;  // GENERIC_READ as mapped for pipes, with SYNCHRONIZE
  writer->access = 0x00120116;  // GENERIC_WRITE as mapped for pipes, with SYNCHRONIZE
  HANDLE r = plx::platform::detail::insert_handle(reader, inherit);
  if (!r) return FALSE;
  HANDLE w = plx::platform::detail::insert_handle(writer, inherit);
  if (!w) {
    plx::platform::detail::remove_handle(r);
    return FALSE;
  }
  *hReadPipe = r;
  *hWritePipe = w;
  return TRUE;
}

BOOL WINAPI PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, LPDWORD bytes_read, LPDWORD total_available,
                          LPDWORD bytes_left_this_message) {
  auto end = plx::platform::detail::lookup_handle_as<pipe_end>(pipe);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!end->reads()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  int available = 0;
  if (::ioctl(end->host_fd(), FIONREAD, &available) != 0) {
    plx::platform::set_last_error_from_errno(errno);
    return FALSE;
  }
  if (available == 0) {
    pollfd p{end->host_fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) {
      SetLastError(ERROR_BROKEN_PIPE);
      return FALSE;
    }
  }
  DWORD copied = 0;
  if (buffer && size && available > 0) {
    // Host pipes cannot be read without consuming; callers ask for the count alone.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (bytes_read) *bytes_read = copied;
  if (total_available) *total_available = static_cast<DWORD>(available);
  if (bytes_left_this_message) *bytes_left_this_message = 0;
  return TRUE;
}
