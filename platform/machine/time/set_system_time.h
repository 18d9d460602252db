// Setting the machine's wall clock. Kept apart from time.h (which windows.h takes in) because only a few
// programs set the clock. The new time holds for every process of the machine; the tick count, the
// performance counter and the unbiased interrupt time keep counting from where they were.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"

// Needs SeSystemtimePrivilege enabled in the effective token (else ERROR_PRIVILEGE_NOT_HELD); an invalid
// SYSTEMTIME gives ERROR_INVALID_PARAMETER.
BOOL WINAPI SetSystemTime(const SYSTEMTIME* time);
