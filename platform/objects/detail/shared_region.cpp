/*
 * Maps a file as memory shared between processes and handles the robust mutexes meant to live in
 * such memory. The file lock spans the size check, growth and init, so one process prepares the
 * region while others wait and then find it ready.
 */
#include "platform/objects/detail/shared_region.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plx::platform::detail {

void* map_shared_region(const std::string& file, std::size_t size, bool (*ready)(const void* region),
                        void (*init)(void* region)) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  ::flock(fd, LOCK_EX);
  struct stat st {};
  const bool fstat_ok = ::fstat(fd, &st) == 0;
  // A new file reads as zeros and stays sparse; only an old file's stale bytes need clearing.
  const bool fresh = fstat_ok && st.st_size == 0;
  // Only grows the file; touching a mapped page beyond its end would raise SIGBUS.
  if (fstat_ok && static_cast<std::size_t>(st.st_size) < size &&
      ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return nullptr;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  // A new file reads as zeros, so ready must answer false for zeroed memory or init would never
  // run.
  if (!ready(p)) {
    if (!fresh) std::memset(p, 0, size);
    init(p);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return p;
}

void unmap_shared_region(void* region, std::size_t size) {
  if (region) ::munmap(region, size);
}

void init_robust_mutex(pthread_mutex_t& mutex) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void lock_robust_mutex(pthread_mutex_t& mutex) {
  // EOWNERDEAD still grants the lock; unlocking without marking the mutex consistent would make it
  // permanently unusable.
  if (pthread_mutex_lock(&mutex) == EOWNERDEAD) pthread_mutex_consistent(&mutex);
}

}  // namespace plx::platform::detail
