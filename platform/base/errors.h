// Windows error codes, the thread's last error and the system message texts.
// GetLastError/SetLastError are per thread; the message table is immutable and safe from any thread.
#pragma once

#include <string>

#include "platform/base/types.h"

#define PLX_ERRORS(X)                                \
  X(ERROR_SUCCESS, 0)                                \
  X(ERROR_INVALID_FUNCTION, 1)                       \
  X(ERROR_FILE_NOT_FOUND, 2)                         \
  X(ERROR_PATH_NOT_FOUND, 3)                         \
  X(ERROR_TOO_MANY_OPEN_FILES, 4)                    \
  X(ERROR_ACCESS_DENIED, 5)                          \
  X(ERROR_INVALID_HANDLE, 6)                         \
  X(ERROR_NOT_ENOUGH_MEMORY, 8)                      \
  X(ERROR_BAD_ENVIRONMENT, 10)                       \
  X(ERROR_BAD_FORMAT, 11)                            \
  X(ERROR_INVALID_ACCESS, 12)                        \
  X(ERROR_INVALID_DATA, 13)                          \
  X(ERROR_OUTOFMEMORY, 14)                           \
  X(ERROR_INVALID_DRIVE, 15)                         \
  X(ERROR_CURRENT_DIRECTORY, 16)                     \
  X(ERROR_NOT_SAME_DEVICE, 17)                       \
  X(ERROR_NO_MORE_FILES, 18)                         \
  X(ERROR_WRITE_PROTECT, 19)                         \
  X(ERROR_NOT_READY, 21)                             \
  X(ERROR_BAD_COMMAND, 22)                           \
  X(ERROR_CRC, 23)                                   \
  X(ERROR_BAD_LENGTH, 24)                            \
  X(ERROR_SEEK, 25)                                  \
  X(ERROR_WRITE_FAULT, 29)                           \
  X(ERROR_READ_FAULT, 30)                            \
  X(ERROR_GEN_FAILURE, 31)                           \
  X(ERROR_SHARING_VIOLATION, 32)                     \
  X(ERROR_LOCK_VIOLATION, 33)                        \
  X(ERROR_HANDLE_EOF, 38)                            \
  X(ERROR_HANDLE_DISK_FULL, 39)                      \
  X(ERROR_NOT_SUPPORTED, 50)                         \
  X(ERROR_BAD_NETPATH, 53)                           \
  X(ERROR_NETWORK_ACCESS_DENIED, 65)                 \
  X(ERROR_BAD_NET_NAME, 67)                          \
  X(ERROR_FILE_EXISTS, 80)                           \
  X(ERROR_CANNOT_MAKE, 82)                           \
  X(ERROR_INVALID_PARAMETER, 87)                     \
  X(ERROR_BROKEN_PIPE, 109)                          \
  X(ERROR_OPEN_FAILED, 110)                          \
  X(ERROR_BUFFER_OVERFLOW, 111)                      \
  X(ERROR_DISK_FULL, 112)                            \
  X(ERROR_CALL_NOT_IMPLEMENTED, 120)                 \
  X(ERROR_SEM_TIMEOUT, 121)                          \
  X(ERROR_INSUFFICIENT_BUFFER, 122)                  \
  X(ERROR_INVALID_NAME, 123)                         \
  X(ERROR_INVALID_LEVEL, 124)                        \
  X(ERROR_MOD_NOT_FOUND, 126)                        \
  X(ERROR_PROC_NOT_FOUND, 127)                       \
  X(ERROR_WAIT_NO_CHILDREN, 128)                     \
  X(ERROR_NEGATIVE_SEEK, 131)                        \
  X(ERROR_DIR_NOT_EMPTY, 145)                        \
  X(ERROR_NOT_LOCKED, 158)                           \
  X(ERROR_BAD_PATHNAME, 161)                         \
  X(ERROR_BUSY, 170)                                 \
  X(ERROR_ALREADY_EXISTS, 183)                       \
  X(ERROR_INVALID_FLAG_NUMBER, 186)                  \
  X(ERROR_EXE_MARKED_INVALID, 192)                   \
  X(ERROR_BAD_EXE_FORMAT, 193)                       \
  X(ERROR_ENVVAR_NOT_FOUND, 203)                     \
  X(ERROR_FILENAME_EXCED_RANGE, 206)                 \
  X(ERROR_FILE_TOO_LARGE, 223)                       \
  X(ERROR_PIPE_BUSY, 231)                            \
  X(ERROR_NO_DATA, 232)                              \
  X(ERROR_PIPE_NOT_CONNECTED, 233)                   \
  X(ERROR_MORE_DATA, 234)                            \
  X(WAIT_TIMEOUT, 258)                               \
  X(ERROR_NO_MORE_ITEMS, 259)                        \
  X(ERROR_DIRECTORY, 267)                            \
  X(ERROR_NOT_OWNER, 288)                            \
  X(ERROR_TOO_MANY_POSTS, 298)                       \
  X(ERROR_PARTIAL_COPY, 299)                         \
  X(ERROR_DELETE_PENDING, 303)                       \
  X(ERROR_MR_MID_NOT_FOUND, 317)                     \
  X(ERROR_INVALID_ADDRESS, 487)                      \
  X(ERROR_ARITHMETIC_OVERFLOW, 534)                  \
  X(ERROR_INVALID_IMAGE_HASH, 577)                   \
  X(ERROR_PIPE_CONNECTED, 535)                       \
  X(ERROR_ELEVATION_REQUIRED, 740)                   \
  X(ERROR_OPERATION_ABORTED, 995)                    \
  X(ERROR_IO_INCOMPLETE, 996)                        \
  X(ERROR_IO_PENDING, 997)                           \
  X(ERROR_NOACCESS, 998)                             \
  X(ERROR_INVALID_FLAGS, 1004)                       \
  X(ERROR_FILE_INVALID, 1006)                        \
  X(ERROR_NO_TOKEN, 1008)                            \
  X(ERROR_BADDB, 1009)                               \
  X(ERROR_BADKEY, 1010)                              \
  X(ERROR_CANTOPEN, 1011)                            \
  X(ERROR_CANTREAD, 1012)                            \
  X(ERROR_CANTWRITE, 1013)                           \
  X(ERROR_REGISTRY_CORRUPT, 1015)                    \
  X(ERROR_REGISTRY_IO_FAILED, 1016)                  \
  X(ERROR_KEY_DELETED, 1018)                         \
  X(ERROR_KEY_HAS_CHILDREN, 1020)                    \
  X(ERROR_CHILD_MUST_BE_VOLATILE, 1021)              \
  X(ERROR_NOTIFY_ENUM_DIR, 1022)                     \
  X(ERROR_DEPENDENT_SERVICES_RUNNING, 1051)          \
  X(ERROR_INVALID_SERVICE_CONTROL, 1052)             \
  X(ERROR_SERVICE_REQUEST_TIMEOUT, 1053)             \
  X(ERROR_SERVICE_ALREADY_RUNNING, 1056)             \
  X(ERROR_SERVICE_DISABLED, 1058)                    \
  X(ERROR_SERVICE_DOES_NOT_EXIST, 1060)              \
  X(ERROR_SERVICE_CANNOT_ACCEPT_CTRL, 1061)          \
  X(ERROR_SERVICE_NOT_ACTIVE, 1062)                  \
  X(ERROR_SERVICE_MARKED_FOR_DELETE, 1072)           \
  X(ERROR_SERVICE_EXISTS, 1073)                      \
  X(ERROR_NO_UNICODE_TRANSLATION, 1113)              \
  X(ERROR_SHUTDOWN_IN_PROGRESS, 1115)                \
  X(ERROR_NO_SHUTDOWN_IN_PROGRESS, 1116)             \
  X(ERROR_IO_DEVICE, 1117)                           \
  X(ERROR_MAPPED_ALIGNMENT, 1132)                    \
  X(ERROR_OLD_WIN_VERSION, 1150)                     \
  X(ERROR_NO_ASSOCIATION, 1155)                      \
  X(ERROR_NOT_FOUND, 1168)                           \
  X(ERROR_BAD_DEVICE, 1200)                          \
  X(ERROR_CANCELLED, 1223)                           \
  X(ERROR_CONNECTION_REFUSED, 1225)                  \
  X(ERROR_REQUEST_ABORTED, 1235)                     \
  X(ERROR_NETWORK_UNREACHABLE, 1231)                 \
  X(ERROR_ONLY_IF_CONNECTED, 1251)                   \
  X(ERROR_NOT_ALL_ASSIGNED, 1300)                    \
  X(ERROR_UNKNOWN_REVISION, 1305)                   \
  X(ERROR_NO_IMPERSONATION_TOKEN, 1309)              \
  X(ERROR_NO_SUCH_LOGON_SESSION, 1312)               \
  X(ERROR_NO_SUCH_PRIVILEGE, 1313)                   \
  X(ERROR_PRIVILEGE_NOT_HELD, 1314)                  \
  X(ERROR_NONE_MAPPED, 1332)                         \
  X(ERROR_INVALID_ACL, 1336)                         \
  X(ERROR_INVALID_SID, 1337)                         \
  X(ERROR_INVALID_SECURITY_DESCR, 1338)              \
  X(ERROR_CANT_OPEN_ANONYMOUS, 1347)                 \
  X(ERROR_BAD_TOKEN_TYPE, 1349)                      \
  X(ERROR_BAD_DESCRIPTOR_FORMAT, 1361)              \
  X(ERROR_FILE_CORRUPT, 1392)                        \
  X(ERROR_INVALID_WINDOW_HANDLE, 1400)               \
  X(ERROR_INVALID_MENU_HANDLE, 1401)                 \
  X(ERROR_INVALID_CURSOR_HANDLE, 1402)               \
  X(ERROR_TLW_WITH_WSCHILD, 1406)                    \
  X(ERROR_CANNOT_FIND_WND_CLASS, 1407)               \
  X(ERROR_CLASS_ALREADY_EXISTS, 1410)                \
  X(ERROR_CLASS_DOES_NOT_EXIST, 1411)                \
  X(ERROR_CLASS_HAS_WINDOWS, 1412)                   \
  X(ERROR_INVALID_INDEX, 1413)                       \
  X(ERROR_INVALID_ICON_HANDLE, 1414)                 \
  X(ERROR_CLIPBOARD_NOT_OPEN, 1418)                  \
  X(ERROR_CONTROL_ID_NOT_FOUND, 1421)                \
  X(ERROR_INVALID_THREAD_ID, 1444)                   \
  X(ERROR_NO_SYSTEM_RESOURCES, 1450)                 \
  X(ERROR_TIMEOUT, 1460)                             \
  X(ERROR_DATATYPE_MISMATCH, 1629)                   \
  X(ERROR_UNSUPPORTED_TYPE, 1630)                    \
  X(ERROR_INVALID_USER_BUFFER, 1784)                 \
  X(ERROR_INVALID_DATATYPE, 1804)                    \
  X(ERROR_RESOURCE_DATA_NOT_FOUND, 1812)             \
  X(ERROR_RESOURCE_TYPE_NOT_FOUND, 1813)             \
  X(ERROR_RESOURCE_NAME_NOT_FOUND, 1814)             \
  X(ERROR_RESOURCE_LANG_NOT_FOUND, 1815)             \
  X(ERROR_NOT_ENOUGH_QUOTA, 1816)                    \
  X(ERROR_CANT_RESOLVE_FILENAME, 1921)               \
  X(ERROR_NOT_A_REPARSE_POINT, 4390)                 \
  X(ERROR_INVALID_REPARSE_DATA, 4392)                \
  X(ERROR_INVALID_STATE, 5023)

enum : DWORD {
#define PLX_ERROR_ENUM(name, value) name = value,
  PLX_ERRORS(PLX_ERROR_ENUM)
#undef PLX_ERROR_ENUM
};

constexpr DWORD NO_ERROR = ERROR_SUCCESS;

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD code);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// FORMAT_MESSAGE_FROM_SYSTEM and FORMAT_MESSAGE_FROM_HMODULE (the message table of "winhttp.dll"; with both,
// the module first) are supported, with or without ALLOCATE_BUFFER and IGNORE_INSERTS; the text ends with "\r\n" as Windows' system messages do. An HRESULT of the Win32
// facility (0x8007xxxx) gives the text of its code. The texts are English: language 0, the neutral
// defaults and en-US find them, any other language gives ERROR_RESOURCE_LANG_NOT_FOUND. Returns the
// character count without the terminator, or 0 with the last error set.
DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPWSTR buffer,
                            DWORD size, void* arguments);
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPSTR buffer,
                            DWORD size, void* arguments);

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI LocalFree(HLOCAL memory);
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

namespace plx::platform {

// The system message of a Windows error code, without the trailing line end; empty when unknown.
std::wstring system_message(DWORD code);

// The Windows error code that best describes a POSIX errno value.
DWORD error_from_errno(int err);

// Sets the last error from errno and returns the Windows code.
DWORD set_last_error_from_errno(int err);

}  // namespace plx::platform
