// The edition names of install scripts to the engine's edition codes.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::mervik {

// Raises plx::exceptions::error "EditionMapping: unknown string '{}'!" for a name of no row (exact match).
std::int32_t EditionMapping(const std::wstring& name);

}  // namespace plx::mervik
