// Copies to and from mapped memory under a fault guard: a page that cannot be read or written (a file cut
// short under its mapping, a read-only view) ends the copy instead of the process.
//
// Thread safety: any thread; the guard is per thread.
#pragma once

#include <cstddef>

namespace plx::root {

// False when the copy faulted; the destination may then be partly written.
bool guarded_copy(void* destination, const void* source, std::size_t length);

}  // namespace plx::root
