#include "platform/memory/global_heap.h"

#include "platform/base/errors.h"

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) { return LocalAlloc(flags, bytes); }

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) { return LocalFree(memory); }
