// The process-wide generator of 64-bit random values and the random (version 4) GUIDs made from it. The
// generator keeps a 32-byte seed, gathered once from the machine's changing state and rehashed with the
// time-stamp counter at every draw.
//
// Thread safety: draws from any thread are serialised by one process-wide lock; the seed is gathered once
// even when several threads draw first at the same time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::crypto {

std::uint64_t random_uint64();
// Fills `guid` with a random version-4 GUID (variant bits 10) and returns it.
GUID& create_guid(GUID& guid);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, no braces: the three fields as numbers, then the eight
// bytes in memory order.
std::string FormatGuid(const GUID& guid);

}  // namespace plx::crypto
