// Multimedia timers (winmm): the machine issues none, so every id is one it never issued and killing it
// answers TIMERR_NOCANDO, as Windows answers for an id that names no running timer.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"

using MMRESULT = UINT;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

MMRESULT WINAPI timeKillEvent(UINT timer_id);
