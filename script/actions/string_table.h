// One string of a module's string table in exactly one language, read from the block of sixteen that holds
// it (RT_STRING, UTF-16LE counted entries).
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace plx::repository {

// False when the module has no block for the id in `language`; a block without the entry gives true and an
// empty text.
bool FindStringTableEntry(HMODULE module, std::uint32_t id, std::uint16_t language, std::wstring& text);

}  // namespace plx::repository
