// NTFS compression of files and folders through DeviceIoControl on a handle (a folder opened with
// FILE_FLAG_BACKUP_SEMANTICS). The machine compresses nothing: the state is FILE_ATTRIBUTE_COMPRESSED, stored
// with the file's other attributes (so a restart keeps it) and set on every file or folder created later
// inside a compressed folder. SetFileAttributesW neither sets nor clears it, as on Windows.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"

constexpr DWORD FSCTL_GET_COMPRESSION = 0x0009003C;
constexpr DWORD FSCTL_SET_COMPRESSION = 0x0009C040;
constexpr USHORT COMPRESSION_FORMAT_NONE = 0;
constexpr USHORT COMPRESSION_FORMAT_DEFAULT = 1;
constexpr USHORT COMPRESSION_FORMAT_LZNT1 = 2;

// Through DeviceIoControl on a file handle:
// - FSCTL_SET_COMPRESSION, input one USHORT format: COMPRESSION_FORMAT_NONE clears the attribute, DEFAULT or
//   LZNT1 sets it. The handle needs read and write data access (ERROR_ACCESS_DENIED); a short input or another
//   format is ERROR_INVALID_PARAMETER.
// - FSCTL_GET_COMPRESSION, output one USHORT: COMPRESSION_FORMAT_LZNT1 when compressed, NONE otherwise;
//   ERROR_INSUFFICIENT_BUFFER below two bytes.
