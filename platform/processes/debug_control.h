// The native system debug control of ntdll. The machine has no kernel to dump: the live kernel dump
// (SysDbgGetLiveKernelDump) answers STATUS_NOT_SUPPORTED and writes nothing; every other command
// STATUS_INVALID_INFO_CLASS.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"

constexpr ULONG SysDbgGetLiveKernelDump = 37;

// The control block of a live kernel dump (40 bytes in a 32-bit build, 64 in this one).
struct SYSDBG_LIVEDUMP_CONTROL {
  ULONG Version;
  ULONG BugCheckCode;
  ULONG_PTR BugCheckParam1;
  ULONG_PTR BugCheckParam2;
  ULONG_PTR BugCheckParam3;
  ULONG_PTR BugCheckParam4;
  HANDLE DumpFileHandle;
  HANDLE CancelEventHandle;
  ULONG Flags;
  ULONG AddPagesControl;
};

NTSTATUS NTAPI NtSystemDebugControl(ULONG command, PVOID input, ULONG input_length, PVOID output,
                                    ULONG output_length, PULONG return_length);
static_assert(sizeof(void*) != 8 || sizeof(SYSDBG_LIVEDUMP_CONTROL) == 64);
