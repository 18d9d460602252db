// dbghelp's minidump writer: MiniDumpWriteDump writes the documented minidump container (docs/formats/
// minidump.md) of a process of the machine into an open file. "dbghelp.dll" lies in the system folder and
// exports it by name.
//
// What a dump holds: the system information (from the profile), the misc information (process id, times),
// the thread list (every thread; the faulting one with the context of the exception information and the
// calling thread with its own, each of those two with its stack as memory; other threads with an empty
// context, as the machine keeps no register values of them), the module list, the exception stream and the
// caller's user streams; by type bit also the full memory (0x2, the readable private regions, bounded),
// handle data (0x4), data segments (0x1), thread information (0x1000), full memory information (0x800) and
// the token (0x40000). A dump of another process carries what the process table knows of it, no memory.
//
// Fault hook: the profile's "faults" / "minidump_refused", a list of dump types that fail with
// HRESULT_FROM_WIN32(ERROR_PARTIAL_COPY) (0x8007012B) and write nothing.
//
// Thread safety: any thread; the caller serialises writes into one file.
#pragma once

#include "platform/base/types.h"
#include "platform/processes/structured_exceptions.h"

using MINIDUMP_TYPE = DWORD;
constexpr MINIDUMP_TYPE MiniDumpNormal = 0x00000000;
constexpr MINIDUMP_TYPE MiniDumpWithDataSegs = 0x00000001;
constexpr MINIDUMP_TYPE MiniDumpWithFullMemory = 0x00000002;
constexpr MINIDUMP_TYPE MiniDumpWithHandleData = 0x00000004;
constexpr MINIDUMP_TYPE MiniDumpWithUnloadedModules = 0x00000020;
constexpr MINIDUMP_TYPE MiniDumpWithIndirectlyReferencedMemory = 0x00000040;
constexpr MINIDUMP_TYPE MiniDumpWithProcessThreadData = 0x00000100;
constexpr MINIDUMP_TYPE MiniDumpWithFullMemoryInfo = 0x00000800;
constexpr MINIDUMP_TYPE MiniDumpWithThreadInfo = 0x00001000;
constexpr MINIDUMP_TYPE MiniDumpWithTokenInformation = 0x00040000;

// Stream types of the directory.
constexpr ULONG ThreadListStream = 3;
constexpr ULONG ModuleListStream = 4;
constexpr ULONG MemoryListStream = 5;
constexpr ULONG ExceptionStream = 6;
constexpr ULONG SystemInfoStream = 7;
constexpr ULONG Memory64ListStream = 9;
constexpr ULONG CommentStreamA = 10;
constexpr ULONG CommentStreamW = 11;
constexpr ULONG HandleDataStream = 12;
constexpr ULONG MiscInfoStream = 15;
constexpr ULONG MemoryInfoListStream = 16;
constexpr ULONG ThreadInfoListStream = 17;
constexpr ULONG TokenStream = 19;

struct MINIDUMP_EXCEPTION_INFORMATION {
  DWORD ThreadId;
  PEXCEPTION_POINTERS ExceptionPointers;
  BOOL ClientPointers;
};
using PMINIDUMP_EXCEPTION_INFORMATION = MINIDUMP_EXCEPTION_INFORMATION*;

struct MINIDUMP_USER_STREAM {
  ULONG Type;
  ULONG BufferSize;
  PVOID Buffer;
};
using PMINIDUMP_USER_STREAM = MINIDUMP_USER_STREAM*;

struct MINIDUMP_USER_STREAM_INFORMATION {
  ULONG UserStreamCount;
  PMINIDUMP_USER_STREAM UserStreamArray;
};
using PMINIDUMP_USER_STREAM_INFORMATION = MINIDUMP_USER_STREAM_INFORMATION*;

// Callbacks are not supported: a non-null callback argument is ignored.
using PMINIDUMP_CALLBACK_INFORMATION = PVOID;

// Writes from the file's current position. FALSE with the last error set: E_INVALIDARG (0x80070057) for a
// missing process or file handle, the refusal above, or what writing the file gave. Pointers of the exception
// information are read in this process (ClientPointers TRUE is refused with E_INVALIDARG).
BOOL WINAPI MiniDumpWriteDump(HANDLE process, DWORD process_id, HANDLE file, MINIDUMP_TYPE dump_type,
                              PMINIDUMP_EXCEPTION_INFORMATION exception_param,
                              PMINIDUMP_USER_STREAM_INFORMATION user_stream_param,
                              PMINIDUMP_CALLBACK_INFORMATION callback_param);

using MINIDUMPWRITEDUMP = decltype(&MiniDumpWriteDump);
