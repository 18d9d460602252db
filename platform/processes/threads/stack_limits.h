// GetCurrentThreadStackLimits: the calling thread's stack range, as a walk of the stack needs it.
//
// Thread safety: any thread; answers for the caller's own stack.
#pragma once

#include "platform/base/types.h"

// `low` is the lowest address of the stack, `high` one past its base (the stack grows down from it).
void WINAPI GetCurrentThreadStackLimits(ULONG_PTR* low, ULONG_PTR* high);
