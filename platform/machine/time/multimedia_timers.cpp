// Multimedia timers: none is ever started, so no id names one.
#include "platform/machine/time/multimedia_timers.h"

MMRESULT WINAPI timeKillEvent(UINT) { return TIMERR_NOCANDO; }
