// The user-environment functions (userenv) that the system uses.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"

// The folder that holds the users' profile folders ("C:\Users" on the machine's system drive). With
// `size` in characters: TRUE and the text when it fits, else FALSE with ERROR_INSUFFICIENT_BUFFER and the
// size needed (terminator included) in *size.
BOOL WINAPI GetProfilesDirectoryW(LPWSTR buffer, LPDWORD size);
