// The global heap of the simulated machine: the local heap (errors.h) under its other name, as on every
// Windows since the 32-bit ones. WinHTTP hands out its proxy strings from it. A movable block (GMEM_MOVEABLE)
// is named by a handle that is no address: GlobalLock answers its memory and counts the locks, GlobalUnlock
// takes one back; the clipboard takes such blocks over.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
// A movable block is freed whether locked or not; an unknown handle is answered back with ERROR_INVALID_HANDLE.
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);
// A fixed block is its own address; a movable one's memory, its lock count raised. Null for an unknown handle.
LPVOID WINAPI GlobalLock(HGLOBAL memory);
// Nonzero while the block stays locked; zero with NO_ERROR once it is unlocked, with ERROR_NOT_LOCKED when it
// was not locked.
BOOL WINAPI GlobalUnlock(HGLOBAL memory);
// The block's size in bytes (at least what was asked); 0 with ERROR_INVALID_HANDLE for an unknown handle.
SIZE_T WINAPI GlobalSize(HGLOBAL memory);
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

namespace plx::platform::detail {
// Whether `memory` names a live movable block (the clipboard takes no other memory over).
bool is_movable_block(HGLOBAL memory);
}  // namespace plx::platform::detail
