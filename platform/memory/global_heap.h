// The global heap of the simulated machine: the local heap (errors.h) under its other name, as on every
// Windows since the 32-bit ones. WinHTTP hands out its proxy strings from it.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
