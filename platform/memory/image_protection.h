// The protection of the pages of the process's own module images (VirtualProtect), so that code can patch an
// entry of a module: made writable (copy-on-write: the file behind the image never changes), changed,
// protected again and FlushInstructionCache'd. Other regions are not served: VirtualProtect answers
// ERROR_INVALID_ADDRESS for a range that is not wholly inside one loaded module.
//
// Thread safety: any thread; the caller keeps other threads away from the code it patches.
#pragma once

#include "platform/base/types.h"

// `old_protect` receives the protection of the range's first page (PAGE_EXECUTE_READ for a module's code as
// loaded). ERROR_NOACCESS for no `old_protect`, ERROR_INVALID_PARAMETER for an unknown protection or an
// empty range.
BOOL WINAPI VirtualProtect(LPVOID address, SIZE_T size, DWORD new_protect, PDWORD old_protect);
// The processor keeps its instruction cache coherent with writes: only the process handle is checked.
BOOL WINAPI FlushInstructionCache(HANDLE process, LPCVOID address, SIZE_T size);
