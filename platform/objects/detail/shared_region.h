// A file of the machine root mapped shared by every process of the machine, with a robust process-shared
// mutex inside: the kernel region and the service table are two of them.
//
// Thread safety: map_shared_region serialises its check and initialisation between processes (flock);
// the mutex helpers are what their names say.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>

namespace plx::platform::detail {

// Maps `size` bytes of `file`, creating or growing it. When `ready` says the contents are not (yet) of the
// expected layout, they are zeroed and `init` fills them. nullptr when the file cannot be mapped.
void* map_shared_region(const std::string& file, std::size_t size, bool (*ready)(const void* region),
                        void (*init)(void* region));
void unmap_shared_region(void* region, std::size_t size);

void init_robust_mutex(pthread_mutex_t& mutex);
// Takes the mutex; one left by a process that died while holding it is taken over.
void lock_robust_mutex(pthread_mutex_t& mutex);

}  // namespace plx::platform::detail
