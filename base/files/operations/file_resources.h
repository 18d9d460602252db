// Binary resources of type "FILE" that a module carries (programs the engine writes out and starts).
//
// Thread safety: stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"

namespace plx::files {

// The bytes of resource `id` of type "FILE" in `module` (the program for null). Throws
// plx::exceptions::error when it is missing or cannot be loaded.
std::vector<unsigned char> load_file_resource(std::uint16_t id, HMODULE module);

}  // namespace plx::files
