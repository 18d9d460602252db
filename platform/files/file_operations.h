// Operations on files and folders by name: creating and removing folders, deleting, copying, moving and
// renaming (also at the next boot), hard and symbolic links.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/files/files.h"

BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI RemoveDirectoryW(LPCWSTR path);
// Before Windows 10 1809 (build 17763) a file still open elsewhere (sharing delete) is only marked for
// deletion: opening or creating its name gives ERROR_ACCESS_DENIED and its folder is not empty until its last
// handle closes. From that build on the name goes at once (POSIX semantics), the handles keep the data.
BOOL WINAPI DeleteFileW(LPCWSTR file_name);

constexpr DWORD COPY_FILE_FAIL_IF_EXISTS = 0x00000001;
constexpr DWORD COPY_FILE_RESTARTABLE = 0x00000002;
constexpr DWORD COPY_FILE_OPEN_SOURCE_FOR_WRITE = 0x00000004;
constexpr DWORD COPY_FILE_ALLOW_DECRYPTED_DESTINATION = 0x00000008;
constexpr DWORD COPY_FILE_COPY_SYMLINK = 0x00000800;
constexpr DWORD COPY_FILE_NO_BUFFERING = 0x00001000;

constexpr DWORD PROGRESS_CONTINUE = 0;
constexpr DWORD PROGRESS_CANCEL = 1;
constexpr DWORD PROGRESS_STOP = 2;
constexpr DWORD PROGRESS_QUIET = 3;
constexpr DWORD CALLBACK_CHUNK_FINISHED = 0x00000000;
constexpr DWORD CALLBACK_STREAM_SWITCH = 0x00000001;

using LPPROGRESS_ROUTINE = DWORD(CALLBACK*)(LARGE_INTEGER total_size, LARGE_INTEGER total_transferred,
                                            LARGE_INTEGER stream_size, LARGE_INTEGER stream_transferred,
                                            DWORD stream_number, DWORD reason, HANDLE source, HANDLE destination,
                                            LPVOID data);

BOOL WINAPI CopyFileW(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists);
// The progress routine is called after each chunk; cancelling removes the partial copy and fails with
// ERROR_REQUEST_ABORTED. The routine's handle arguments are not available here and are passed as nullptr.
BOOL WINAPI CopyFileExW(LPCWSTR existing, LPCWSTR new_name, LPPROGRESS_ROUTINE progress, LPVOID data,
                        LPBOOL cancel, DWORD flags);

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x00000004;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;
constexpr DWORD MOVEFILE_CREATE_HARDLINK = 0x00000010;
constexpr DWORD MOVEFILE_FAIL_IF_NOT_TRACKABLE = 0x00000020;

BOOL WINAPI MoveFileW(LPCWSTR existing, LPCWSTR new_name);
// With MOVEFILE_DELAY_UNTIL_REBOOT the operation is recorded for the next boot (a null new_name deletes);
// that needs an elevated administrator.
BOOL WINAPI MoveFileExW(LPCWSTR existing, LPCWSTR new_name, DWORD flags);

BOOL WINAPI CreateHardLinkW(LPCWSTR file_name, LPCWSTR existing, LPSECURITY_ATTRIBUTES security);

constexpr DWORD SYMBOLIC_LINK_FLAG_DIRECTORY = 0x1;
constexpr DWORD SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE = 0x2;
BOOLEAN WINAPI CreateSymbolicLinkW(LPCWSTR link, LPCWSTR target, DWORD flags);
