// WOW64 file-system redirection: for a 32-bit program on a 64-bit machine, %windir%\System32 names
// SysWOW64 (except the folders Windows leaves shared) and %windir%\Sysnative names the real System32.
// Redirection is switched per thread, as on Windows.
//
// Thread safety: the switch is thread-local; the functions may be called from any thread.
#pragma once

#include "platform/base/types.h"

// `old_value` receives the thread's previous state for the matching revert.
BOOL WINAPI Wow64DisableWow64FsRedirection(PVOID* old_value);
BOOL WINAPI Wow64RevertWow64FsRedirection(PVOID old_value);
BOOLEAN WINAPI Wow64EnableWow64FsRedirection(BOOLEAN enable);
