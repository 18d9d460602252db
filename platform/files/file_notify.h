// Directory change notification: ReadDirectoryChangesW over the host's inotify, and cancelling the read.
//
// A directory handle starts recording changes at its first ReadDirectoryChangesW; changes that arrive while
// no read is pending are kept for the next one, up to the size of the last read's buffer. More than fits
// is an overflow, reported as Windows reports it: the next read completes with 0 bytes
// (ERROR_NOTIFY_ENUM_DIR for a synchronous call) and the recorded changes are gone. A watched directory
// that is deleted or moved away completes its read with ERROR_ACCESS_DENIED, and so do later reads.
// Records are FILE_NOTIFY_INFORMATION with FileNameLength in bytes of wchar_t.
//
// Thread safety: any thread; one recording per handle, completed by the platform's notification thread.
#pragma once

#include "platform/base/types.h"

constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x001;
constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x002;
constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x004;
constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x008;
constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x010;
constexpr DWORD FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x020;
constexpr DWORD FILE_NOTIFY_CHANGE_CREATION = 0x040;
constexpr DWORD FILE_NOTIFY_CHANGE_SECURITY = 0x100;

constexpr DWORD FILE_ACTION_ADDED = 1;
constexpr DWORD FILE_ACTION_REMOVED = 2;
constexpr DWORD FILE_ACTION_MODIFIED = 3;
constexpr DWORD FILE_ACTION_RENAMED_OLD_NAME = 4;
constexpr DWORD FILE_ACTION_RENAMED_NEW_NAME = 5;

struct FILE_NOTIFY_INFORMATION {
  DWORD NextEntryOffset;
  DWORD Action;
  DWORD FileNameLength;
  WCHAR FileName[1];
};
using PFILE_NOTIFY_INFORMATION = FILE_NOTIFY_INFORMATION*;

using LPOVERLAPPED_COMPLETION_ROUTINE = void(WINAPI*)(DWORD error, DWORD transferred, LPOVERLAPPED overlapped);

// The handle needs FILE_LIST_DIRECTORY (else ERROR_ACCESS_DENIED) and the buffer must be DWORD-aligned (else
// ERROR_NOACCESS). Subtree watching is not supported (ERROR_INVALID_PARAMETER); completion routines neither.
BOOL WINAPI ReadDirectoryChangesW(HANDLE directory, LPVOID buffer, DWORD length, BOOL watch_subtree, DWORD filter,
                                  LPDWORD bytes_returned, LPOVERLAPPED overlapped,
                                  LPOVERLAPPED_COMPLETION_ROUTINE completion);
// Completes the handle's pending read (the one of `overlapped`, or any when null) with
// ERROR_OPERATION_ABORTED; ERROR_NOT_FOUND when there is none.
BOOL WINAPI CancelIoEx(HANDLE file, LPOVERLAPPED overlapped);
