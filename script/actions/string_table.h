// One string of a module's string table in exactly one language, read from the block of sixteen that holds
// it (RT_STRING, UTF-16LE counted entries), and the engine module whose table and exports the actions use.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::repository {

// False when the module has no block for the id in `language` (or the id is above 0xFFFF); a block without the
// entry gives true and an empty text. The text is wide text of this build: a character outside the Basic
// Multilingual Plane (a surrogate pair in the block) is one character.
bool FindStringTableEntry(HMODULE module, std::uint32_t id, std::uint16_t language, std::wstring& text);

// The module that holds the script code (the allocation base of an address inside it): Mervik.dll, or the
// program the script library is linked into. Null when it cannot be told.
HMODULE EngineModule();

}  // namespace plx::repository
