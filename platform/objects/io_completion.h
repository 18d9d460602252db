// I/O completion ports: a queue of completions that threads dequeue. CreateIoCompletionPort makes a port
// (file handle INVALID_HANDLE_VALUE) or associates a handle that can complete I/O (a device handle, a filter
// communication port) with a port and a key; from then on each completion of an overlapped request on that
// handle is queued with the key, the byte count and the request's OVERLAPPED. The concurrency value is kept
// but does not limit the threads that dequeue. Time-outs are machine milliseconds.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"

// A new port (`file` INVALID_HANDLE_VALUE, `existing` null), or `existing` after associating `file` with it;
// ERROR_INVALID_PARAMETER for a handle that completes no I/O, ERROR_INVALID_HANDLE for a bad `existing`.
HANDLE WINAPI CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD concurrent_threads);
// FALSE with WAIT_TIMEOUT (258) and *overlapped null when nothing came within `milliseconds`. A dequeued
// completion of a failed request answers FALSE with its error and *overlapped set.
BOOL WINAPI GetQueuedCompletionStatus(HANDLE port, LPDWORD bytes, ULONG_PTR* key, LPOVERLAPPED* overlapped,
                                      DWORD milliseconds);
BOOL WINAPI PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped);
