// The bottom file layer of the root library: a file opened from a path (or an inherited handle) into a
// small handle record, reads and writes at explicit offsets, sizes and file information, delete-on-close,
// directories, probing a path, and the MD5 of a file. Every operation that takes a path switches WOW64
// file-system redirection off for its duration and opens long absolute paths in their "\\?\" form.
// Results are Windows error codes (0 on success) unless a function says otherwise.
//
// Threading: no shared state; a record is used by one thread at a time (or by several that coordinate the
// file position themselves, as with the handle).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/types.h"

namespace plx::root {

// The open-file record: 8 bytes, allocated by the opens and freed by CloseFile.
struct FileHandleRecord {
  std::uint32_t handle;         // the file handle; all ones when not open
  std::uint8_t kind;            // 2 for a handle opened or borrowed here
  std::uint8_t not_a_handle;    // non-zero when the record carries no usable handle
  std::uint8_t borrowed;        // 1 when the handle belongs to someone else and is not closed here
  std::uint8_t flags;           // kRecordUnderFilterProxy, kRecordCreated
};
static_assert(sizeof(FileHandleRecord) == 8);

constexpr std::uint8_t kRecordKind = 2;
constexpr std::uint8_t kRecordUnderFilterProxy = 0x1;
constexpr std::uint8_t kRecordCreated = 0x4;

// The record's handle as a HANDLE (INVALID_HANDLE_VALUE for all ones).
HANDLE RecordHandle(const FileHandleRecord* record);

// Open flags.
constexpr DWORD kOpenRead = 0x1;
constexpr DWORD kOpenWrite = 0x2;
constexpr DWORD kOpenWriteAttributesIfAllowed = 0x4;  // without kOpenWrite; dropped when denied
constexpr DWORD kOpenCreate = 0x8;                    // create or truncate (with kOpenIf: create new only)
constexpr DWORD kOpenShareRead = 0x10;
constexpr DWORD kOpenShareWrite = 0x20;
constexpr DWORD kOpenShareDelete = 0x40;
constexpr DWORD kOpenShareAll = kOpenShareRead | kOpenShareWrite | kOpenShareDelete;
constexpr DWORD kOpenAppendData = 0x80;
constexpr DWORD kOpenExecute = 0x100;
constexpr DWORD kOpenDelete = 0x200;
constexpr DWORD kOpenReadAttributes = 0x400;
constexpr DWORD kOpenWriteAttributes = 0x800;
constexpr DWORD kOpenNoEffect = 0x1000;
constexpr DWORD kOpenWaitOplockBreak = 0x4000;
constexpr DWORD kOpenFailOnOplockBreak = 0x8000;
constexpr DWORD kOpenOverlapped = 0x10000;
constexpr DWORD kOpenNoAppendMove = 0x20000;
constexpr DWORD kOpenReparsePoint = 0x40000;
constexpr DWORD kOpenDriverFallback = 0x80000;
constexpr DWORD kOpenNativeOnly1 = 0x200000;
constexpr DWORD kOpenNativeOnly2 = 0x400000;
constexpr DWORD kOpenHintShift = 24;  // a 3-bit value: 4 temporary, 5 random, 6 sequential, 7 write-through
constexpr DWORD kOpenHintMask = 0x7000000;
constexpr DWORD kOpenDirectory = 0x8000000;
constexpr DWORD kOpenBackup = 0x10000000;
constexpr DWORD kOpenIf = 0x20000000;  // open, creating when missing (with kOpenCreate: create new only)
constexpr DWORD kOpenAppend = 0x40000000;
constexpr DWORD kOpenDeleteOnClose = 0x80000000;
constexpr DWORD OpenHint(DWORD hint) { return hint << kOpenHintShift; }

// Opens `path` with `flags` into a new record. 87 without an out pointer or with an empty path, 8 without
// memory, 120 for the native-only flags; on a sharing violation with kOpenDriverFallback the self-protection
// driver is asked to open the file (the sharing violation stands when no driver answers). Text of the form
// "*FILE:<hex>" is a path like any other here (see OpenHandleText).
DWORD OpenFile(const wchar_t* path, DWORD flags, FileHandleRecord** record);
// OpenFile of the "\\?\" form of a drive-absolute or UNC path, with kOpenBackup added.
DWORD OpenFileLong(const wchar_t* path, DWORD flags, FileHandleRecord** record);
// A record for a handle inherited from the caller, named by "*FILE:<hex>": the handle must be an open file
// of this process; it is borrowed (never closed here) and moved to position 0. 87 for other text (also for
// a number of all ones), 6 for a handle that is not an open file.
DWORD OpenHandleText(const wchar_t* text, FileHandleRecord** record);
// A record borrowing an open file handle of this process, position unchanged. 87 for a missing argument,
// 6 for a handle that is not an open file.
DWORD BorrowFileHandle(HANDLE handle, FileHandleRecord** record);
// Closes the handle unless it is borrowed, and frees the record. Nothing for null.
void CloseFile(FileHandleRecord* record);

// One byte at the current position. 87 for a missing record, buffer or handle; at the end 259 without an
// out count, else 0 with a count of 0.
DWORD ReadByte(FileHandleRecord* record, void* buffer, DWORD* count);
DWORD SeekFile(FileHandleRecord* record, std::uint64_t offset);
// A count of 0 succeeds at once. A short read gives 259 without an out count (0 with one); a short write 29.
DWORD ReadAt(FileHandleRecord* record, void* buffer, std::uint64_t offset, DWORD count, DWORD* done);
DWORD WriteAt(FileHandleRecord* record, const void* data, std::uint64_t offset, DWORD count, DWORD* done);
// The size, or all ones on failure (last error 160 for a bad record).
std::uint64_t GetFileSize64(FileHandleRecord* record);

struct FileInformation {
  std::uint32_t attributes;
  std::uint32_t link_count;
  std::uint64_t size;
  std::uint64_t last_write_time;
  std::uint64_t last_access_time;
  std::uint64_t creation_time;
  std::uint64_t change_time;  // 0 when the kernel call was used
};
static_assert(sizeof(FileInformation) == 48);

// Mode 0: times and attributes; 1: also the size; 2 and 3: also size and link count. 87 for another mode.
DWORD QueryFileInformation(FileHandleRecord* record, FileInformation* information, int mode);

// The attributes of a path (all ones on failure).
DWORD GetAttributes(const wchar_t* path, DWORD* attributes);

constexpr DWORD kProbeDirectoryIsNothing = 0x1;
constexpr DWORD kProbeRead = 0x2;
constexpr DWORD kProbeReadWithDriver = 0x4;
// 1 a file (with kProbeRead/kProbeReadWithDriver: one that opens and reads), 0 nothing there (or no query),
// -1 a directory (0 with kProbeDirectoryIsNothing), -2 a file whose open or one-byte read fails.
int ProbePath(const wchar_t* path, DWORD probe_flags);

constexpr DWORD kDeleteClearReadOnly = 0x1;
// Sets the delete disposition; with kDeleteClearReadOnly a read-only attribute does not stop it. 120 without
// the native set-information call.
DWORD MarkDeleteOnClose(FileHandleRecord* record, DWORD flags);

// Creates one directory with the security of `security` (none: the default). 183 when it already existed.
DWORD CreateDirectory(const wchar_t* path, SECURITY_ATTRIBUTES* security);

// What the file-system filter proxy says of a file opened under its folder.
struct FilterProxyRecord {
  std::uint32_t reserved[2];
  std::uint32_t word;   // the first word of the proxy's answer
  std::uint8_t marker;  // 1 when the answer was short or bit 0 of its third word is clear
  std::uint8_t padding[3];
};
static_assert(sizeof(FilterProxyRecord) == 16);
// For a record opened under the filter proxy that carries a handle: the proxy's answer, or null when the
// call fails or answers nothing.
std::unique_ptr<FilterProxyRecord> QueryFilterProxyFile(const FileHandleRecord* record);

// MD5 of the whole file, into 16 bytes.
DWORD ComputeFileMd5(FileHandleRecord* record, std::uint8_t* digest);
DWORD ComputeFileMd5ByPath(const wchar_t* path, std::uint8_t* digest);

}  // namespace plx::root
