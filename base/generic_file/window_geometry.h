// Sizes of the generic file's windows: the allocation granularity they are aligned to, the default window and
// the read unit of the root library's mapping parameters (or their values for the machine's granularity
// when the base library has not published them).
//
// Thread safety: reads published values only.
#pragma once

#include "platform/base/types.h"

namespace plx::root::window_geometry {

inline constexpr ULONGLONG k_largest_window = 0xC0000000;

DWORD granularity();
DWORD default_window();
DWORD read_unit();
DWORD page_size();
// Rounded up to the granularity (at least one granule); 0xFFFFFFFF for a 32-bit size whose rounding does not
// fit 32 bits, all ones for a larger size.
ULONGLONG round_up(ULONGLONG size);
ULONGLONG align_down(ULONGLONG offset);

}  // namespace plx::root::window_geometry
