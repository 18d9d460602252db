// VirtualQuery's answer for addresses outside the mapped views: module images and private regions.
//
// Thread safety: any thread.
#pragma once

#include "platform/memory/memory_regions.h"

namespace plx::platform::detail {

// Fills `out` for an address inside a loaded module (allocation base: its HMODULE, MEM_IMAGE) or another
// region of the process (MEM_PRIVATE); false when the process has nothing there.
bool query_unmapped_region(const void* address, MEMORY_BASIC_INFORMATION& out);

}  // namespace plx::platform::detail
