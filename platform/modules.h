// Modules of a process: the main program and the libraries it loaded, their handles, file names and exports.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/types.h"

HMODULE WINAPI GetModuleHandleW(LPCWSTR module_name);
