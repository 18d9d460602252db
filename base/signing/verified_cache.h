// The verified-file cache of the signature check: the USN tracker device marks a file once its signature
// has been verified and later tells whether the file is still the one that was marked, so that an unchanged
// file skips hashing and verification. Without the device nothing is cached and every check verifies.
//
// Thread safety: reentrant; a file object belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "base/generic_file/generic_file.h"

namespace plx::root {

// Whether a flag word consults and records the cache: its text-mode and extra-key bits are exactly the
// cache bit (`ignored` bits aside: the extra keys already tried), or it asks for the cache whatever the
// other bits; never when it forbids the cache.
bool cache_wanted(std::uint32_t flags, std::uint32_t ignored = 0);

// True when the file object carries a handle and the tracker reports the file as marked and unchanged.
bool is_marked_verified(CGenericFile& file);

// Marks the file as verified through its handle, when the object denies writers: through a handle that lets
// others write, the content could have changed between hashing and marking.
void mark_verified(CGenericFile& file);

}  // namespace plx::root
