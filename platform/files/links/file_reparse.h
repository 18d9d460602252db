// Reparse points of files and folders: reading a link's reparse data through DeviceIoControl on a handle
// opened with FILE_FLAG_OPEN_REPARSE_POINT, and making an empty folder a mount point (junction).
//
// Symbolic links are host links; a junction is a host link whose stored target ends in '/' (so that the two
// stay apart on the host). Both open, list and resolve as their Windows counterparts do; searches report
// their tag in dwReserved0.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"

constexpr DWORD FSCTL_SET_REPARSE_POINT = 0x000900A4;
constexpr DWORD FSCTL_GET_REPARSE_POINT = 0x000900A8;
constexpr DWORD FSCTL_DELETE_REPARSE_POINT = 0x000900AC;
constexpr DWORD IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
constexpr ULONG SYMLINK_FLAG_RELATIVE = 0x00000001;
constexpr DWORD MAXIMUM_REPARSE_DATA_BUFFER_SIZE = 16 * 1024;

// Offsets and lengths are in bytes (sizeof(WCHAR) per character in this build); names are not terminated.
struct REPARSE_DATA_BUFFER {
  ULONG ReparseTag;
  USHORT ReparseDataLength;
  USHORT Reserved;
  union {
    struct {
      USHORT SubstituteNameOffset;
      USHORT SubstituteNameLength;
      USHORT PrintNameOffset;
      USHORT PrintNameLength;
      ULONG Flags;
      WCHAR PathBuffer[1];
    } SymbolicLinkReparseBuffer;
    struct {
      USHORT SubstituteNameOffset;
      USHORT SubstituteNameLength;
      USHORT PrintNameOffset;
      USHORT PrintNameLength;
      WCHAR PathBuffer[1];
    } MountPointReparseBuffer;
    struct {
      UCHAR DataBuffer[1];
    } GenericReparseBuffer;
  };
};

// Through DeviceIoControl on a file handle:
// - FSCTL_GET_REPARSE_POINT: the link's data (substitute name "\??\C:\x" for absolute targets, the relative
//   text with SYMLINK_FLAG_RELATIVE otherwise; the print name without "\??\"). ERROR_NOT_A_REPARSE_POINT for
//   anything else, ERROR_INSUFFICIENT_BUFFER below the header, ERROR_MORE_DATA when the names do not fit.
// - FSCTL_SET_REPARSE_POINT with IO_REPARSE_TAG_MOUNT_POINT on an empty folder opened with write access:
//   makes it a junction to the substitute name's folder (which need not exist). ERROR_DIR_NOT_EMPTY,
//   ERROR_INVALID_REPARSE_DATA for a malformed buffer, ERROR_NOT_SUPPORTED for other tags.
// Other control codes on files are ERROR_INVALID_FUNCTION.
