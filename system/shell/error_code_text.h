// The text a log line gives a Windows error code: "%d (0x%08X)" of the code, then " [", the system's message
// and "]".
//
// Thread safety: any thread.
#pragma once

#include <string>

#include "platform/types.h"

std::string FormatErrorCode(DWORD code);
