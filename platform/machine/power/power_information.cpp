// The power manager's last sleep and wake times: the simulated machine never sleeps.
#include "platform/machine/power/power_information.h"

#include <cstring>

NTSTATUS WINAPI CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID, ULONG, PVOID output,
                                       ULONG output_size) {
  if (level != LastWakeTime && level != LastSleepTime) return STATUS_INVALID_PARAMETER;
  if (!output || output_size < sizeof(ULONGLONG)) return STATUS_BUFFER_TOO_SMALL;
  const ULONGLONG never = 0;
  std::memcpy(output, &never, sizeof never);
  return STATUS_SUCCESS;
}
