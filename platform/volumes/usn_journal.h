// The NTFS change journal of the machine's volumes, as the file-system controls reach it: query and create a
// volume's journal (DeviceIoControl on a volume opened as "\\.\C:"), read a file's update sequence
// number and write its close record (DeviceIoControl on the file's handle). A file gets a new, larger USN
// after each change: writes, truncation and renames through the file API, and changes of its size or
// modification time made from outside the machine. Without an active journal a file's USN reads as 0 and
// writing a close record fails with ERROR_JOURNAL_NOT_ACTIVE. Journals persist across restarts (see
// docs/formats/usn-journal.md).
//
// Thread safety: every control may be called from any thread and any process of the machine; a volume's
// journal state is updated under a file lock.
#pragma once

#include "platform/services/devices/devices.h"
#include "platform/base/types.h"

using USN = LONGLONG;

constexpr DWORD ERROR_JOURNAL_DELETE_IN_PROGRESS = 1178;
constexpr DWORD ERROR_JOURNAL_NOT_ACTIVE = 1179;

#define FILE_DEVICE_FILE_SYSTEM 0x00000009
#define FSCTL_CREATE_USN_JOURNAL CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 57, METHOD_NEITHER, FILE_ANY_ACCESS)
#define FSCTL_READ_FILE_USN_DATA CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 58, METHOD_NEITHER, FILE_ANY_ACCESS)
#define FSCTL_WRITE_USN_CLOSE_RECORD CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 59, METHOD_NEITHER, FILE_ANY_ACCESS)
#define FSCTL_QUERY_USN_JOURNAL CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 61, METHOD_BUFFERED, FILE_ANY_ACCESS)

struct CREATE_USN_JOURNAL_DATA {
  DWORDLONG MaximumSize;
  DWORDLONG AllocationDelta;
};

struct USN_JOURNAL_DATA_V0 {
  DWORDLONG UsnJournalID;
  USN FirstUsn;
  USN NextUsn;
  USN LowestValidUsn;
  USN MaxUsn;
  DWORDLONG MaximumSize;
  DWORDLONG AllocationDelta;
};
using USN_JOURNAL_DATA = USN_JOURNAL_DATA_V0;

constexpr DWORD USN_REASON_DATA_OVERWRITE = 0x00000001;
constexpr DWORD USN_REASON_CLOSE = 0x80000000;

// FileName holds FileNameLength bytes of the file's name (wchar_t here), not terminated.
struct USN_RECORD_V2 {
  DWORD RecordLength;
  WORD MajorVersion;
  WORD MinorVersion;
  DWORDLONG FileReferenceNumber;
  DWORDLONG ParentFileReferenceNumber;
  USN Usn;
  LARGE_INTEGER TimeStamp;
  DWORD Reason;
  DWORD SourceInfo;
  DWORD SecurityId;
  DWORD FileAttributes;
  WORD FileNameLength;
  WORD FileNameOffset;
  WCHAR FileName[1];
};
using USN_RECORD = USN_RECORD_V2;
