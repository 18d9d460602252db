// A run's sample of the calling thread in one host clock read: its kernel and user times as
// plx_get_calling_thread_times gives them (platform/processes/threads/threads.h) with the steady-clock reading they were taken at.
// Callers that time every run (the task library) then read no clock of their own.
//
// Thread safety: any thread; it samples only the calling thread.
#pragma once

#include "platform/base/types.h"

// `steady_ns`, when given, receives the reading of std::chrono::steady_clock (in ns) the sample was taken at,
// set even when the times are not available (FALSE, ERROR_NOT_SUPPORTED).
BOOL plx_sample_calling_thread_times(LPFILETIME kernel, LPFILETIME user, LONGLONG* steady_ns);
