#include "platform/processes/debug_control.h"

NTSTATUS NTAPI NtSystemDebugControl(ULONG command, PVOID, ULONG, PVOID, ULONG, PULONG return_length) {
  if (return_length) *return_length = 0;
  constexpr NTSTATUS k_not_supported = static_cast<NTSTATUS>(0xC00000BB);
  constexpr NTSTATUS k_invalid_info_class = static_cast<NTSTATUS>(0xC0000003);
  return command == SysDbgGetLiveKernelDump ? k_not_supported : k_invalid_info_class;
}
