// The engine library's entry points, exported by name and ordinal: the process-wide set-up and its undoing
// around a run, and three self-contained services for other programs of the product (a reboot request
// recorded for the installed product, setup strings and setup-language names from the engine's string
// tables).
//
// Threading: MervikInit and MervikCleanup from the host's main thread, in pairs; the other three from any
// thread.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

extern "C" {
std::int32_t MervikInit();
std::int32_t MervikCleanup();
// The name of setup language `language_id` (low 16 bits) in language `text_language`; false for a language
// the setup-language table lacks, the buffer untouched.
bool LoadLanguageName(std::uint32_t language_id, std::uint16_t text_language, wchar_t* buffer, std::uint32_t* size);
// Setup string `id` in `language` (English when it has none); a null buffer gives the needed size.
bool LoadSetupString(std::uint32_t id, wchar_t* buffer, std::uint32_t* size, std::uint32_t language);
// Records a pending restart for the installed product; false, writing nothing, without one.
bool RequestReboot();
}

namespace plx::mervik {

// The engine module's base: the allocation base of the region that holds its code.
HMODULE EngineModuleBase();

}  // namespace plx::mervik
