// The power manager's information levels that programs read to learn when the machine last slept and woke.
// The simulated machine never sleeps: both times are 0 (100-ns units of the interrupt time).
//
// Thread safety: any thread.
#pragma once

#include "platform/base/native.h"
#include "platform/base/types.h"

enum POWER_INFORMATION_LEVEL {
  LastWakeTime = 14,
  LastSleepTime = 15,
};

// Levels LastWakeTime and LastSleepTime fill a ULONGLONG (STATUS_BUFFER_TOO_SMALL for less); other levels are
// not kept (STATUS_INVALID_PARAMETER).
NTSTATUS WINAPI CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID input, ULONG input_size, PVOID output,
                                       ULONG output_size);
