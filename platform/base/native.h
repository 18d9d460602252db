// The native layer (ntdll) of the simulated machine: status codes and their Windows errors, the process
// information classes the system queries, the WOW64 entry points, and the shutdown flag of the process.
//
// Processes have no real address space to read here. Each process of the machine is given a small simulated
// one, synthesised on every read from its entry in the machine's process table:
//
//   block                         address       contents
//   64-bit PEB                    k_peb64       ProcessParameters (8 bytes) at 0x20, the rest zero
//   64-bit process parameters     k_params64    MaximumLength and Length (the structure's size) at 0 and 4,
//                                               Flags 1 (normalised) at 8, ImagePathName at 0x60,
//                                               CommandLine at 0x70
//   64-bit image path text        k_text64      the image path, NUL-terminated
//   64-bit command line text      (0x7FFFFF00000) the command line, NUL-terminated
//   under WOW64 only:
//   32-bit PEB                    k_peb32       ProcessParameters (4 bytes) at 0x10
//   32-bit process parameters     k_params32    as above, ImagePathName at 0x38, CommandLine at 0x40
//   32-bit image path text        k_text32
//   32-bit command line text      (0x7EF00000)
//
// The image path text is wchar_t of this build (4 bytes a character); the UNICODE_STRING lengths count those
// bytes. The image path is the one recorded in the process table; for the current process, the path
// GetModuleFileNameW(NULL) gives. A process started from outside the machine has none: its ImagePathName is
// empty (lengths 0, no buffer). The command line is the exact text the process was started with, as the
// machine recorded it when it started the process; one started from outside the machine has none (an empty
// CommandLine). The lengths hold at most 16383 characters of this build: a longer text is cut there. Every
// process of the machine is built for the profile's process architecture, so on a WOW64 profile every process
// is a WOW64 process and has both blocks.
//
// ReadProcessMemory and NtWow64ReadVirtualMemory64 read only these blocks: a read that starts outside them
// copies nothing, one that runs past a block's end copies what lies inside (ERROR_PARTIAL_COPY /
// STATUS_PARTIAL_COPY either way).
//
// The WOW64 entry points (NtWow64QueryInformationProcess64, NtWow64ReadVirtualMemory64,
// NtWow64GetNativeSystemInformation) are exported by the ntdll stand-in only on a WOW64 profile, as only a
// 32-bit ntdll on a 64-bit system has them; they are declared here so that the stand-in can name them.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/modules/loader_lock.h"
#include "platform/base/types.h"

// --- Status codes -------------------------------------------------------------------------------------------

constexpr NTSTATUS STATUS_SUCCESS = 0x00000000;
constexpr NTSTATUS STATUS_WAIT_0 = 0x00000000;
constexpr NTSTATUS STATUS_ABANDONED_WAIT_0 = 0x00000080;
constexpr NTSTATUS STATUS_USER_APC = 0x000000C0;
constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
constexpr NTSTATUS STATUS_PENDING = 0x00000103;
constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = static_cast<NTSTATUS>(0x80000005);
constexpr NTSTATUS STATUS_NO_MORE_FILES = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS STATUS_PARTIAL_COPY = static_cast<NTSTATUS>(0x8000000D);
constexpr NTSTATUS STATUS_NO_MORE_ENTRIES = static_cast<NTSTATUS>(0x8000001A);
constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS STATUS_ACCESS_VIOLATION = static_cast<NTSTATUS>(0xC0000005);
constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
constexpr NTSTATUS STATUS_INVALID_CID = static_cast<NTSTATUS>(0xC000000B);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NO_SUCH_FILE = static_cast<NTSTATUS>(0xC000000F);
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS STATUS_END_OF_FILE = static_cast<NTSTATUS>(0xC0000011);
constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
constexpr NTSTATUS STATUS_CONFLICTING_ADDRESSES = static_cast<NTSTATUS>(0xC0000018);
constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = static_cast<NTSTATUS>(0xC0000024);
constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = static_cast<NTSTATUS>(0xC0000033);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS STATUS_OBJECT_PATH_INVALID = static_cast<NTSTATUS>(0xC0000039);
constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = static_cast<NTSTATUS>(0xC000003A);
constexpr NTSTATUS STATUS_OBJECT_PATH_SYNTAX_BAD = static_cast<NTSTATUS>(0xC000003B);
constexpr NTSTATUS STATUS_SHARING_VIOLATION = static_cast<NTSTATUS>(0xC0000043);
constexpr NTSTATUS STATUS_MUTANT_NOT_OWNED = static_cast<NTSTATUS>(0xC0000046);
constexpr NTSTATUS STATUS_FILE_LOCK_CONFLICT = static_cast<NTSTATUS>(0xC0000054);
constexpr NTSTATUS STATUS_LOCK_NOT_GRANTED = static_cast<NTSTATUS>(0xC0000055);
constexpr NTSTATUS STATUS_DELETE_PENDING = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS STATUS_PRIVILEGE_NOT_HELD = static_cast<NTSTATUS>(0xC0000061);
constexpr NTSTATUS STATUS_PROCEDURE_NOT_FOUND = static_cast<NTSTATUS>(0xC000007A);
constexpr NTSTATUS STATUS_INVALID_IMAGE_FORMAT = static_cast<NTSTATUS>(0xC000007B);
constexpr NTSTATUS STATUS_NO_TOKEN = static_cast<NTSTATUS>(0xC000007C);
constexpr NTSTATUS STATUS_DISK_FULL = static_cast<NTSTATUS>(0xC000007F);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009A);
constexpr NTSTATUS STATUS_MEDIA_WRITE_PROTECTED = static_cast<NTSTATUS>(0xC00000A2);
constexpr NTSTATUS STATUS_DEVICE_NOT_READY = static_cast<NTSTATUS>(0xC00000A3);
constexpr NTSTATUS STATUS_ILLEGAL_FUNCTION = static_cast<NTSTATUS>(0xC00000AF);
constexpr NTSTATUS STATUS_IO_TIMEOUT = static_cast<NTSTATUS>(0xC00000B5);
constexpr NTSTATUS STATUS_FILE_IS_A_DIRECTORY = static_cast<NTSTATUS>(0xC00000BA);
constexpr NTSTATUS STATUS_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC00000BB);
constexpr NTSTATUS STATUS_BAD_NETWORK_PATH = static_cast<NTSTATUS>(0xC00000BE);
constexpr NTSTATUS STATUS_NOT_SAME_DEVICE = static_cast<NTSTATUS>(0xC00000D4);
constexpr NTSTATUS STATUS_INTERNAL_ERROR = static_cast<NTSTATUS>(0xC00000E5);
constexpr NTSTATUS STATUS_DIRECTORY_NOT_EMPTY = static_cast<NTSTATUS>(0xC0000101);
constexpr NTSTATUS STATUS_NOT_A_DIRECTORY = static_cast<NTSTATUS>(0xC0000103);
constexpr NTSTATUS STATUS_NAME_TOO_LONG = static_cast<NTSTATUS>(0xC0000106);
constexpr NTSTATUS STATUS_PROCESS_IS_TERMINATING = static_cast<NTSTATUS>(0xC000010A);
constexpr NTSTATUS STATUS_CANCELLED = static_cast<NTSTATUS>(0xC0000120);
constexpr NTSTATUS STATUS_CANNOT_DELETE = static_cast<NTSTATUS>(0xC0000121);
constexpr NTSTATUS STATUS_DLL_NOT_FOUND = static_cast<NTSTATUS>(0xC0000135);
constexpr NTSTATUS STATUS_ENTRYPOINT_NOT_FOUND = static_cast<NTSTATUS>(0xC0000139);
constexpr NTSTATUS STATUS_PIPE_BROKEN = static_cast<NTSTATUS>(0xC000014B);
constexpr NTSTATUS STATUS_IO_DEVICE_ERROR = static_cast<NTSTATUS>(0xC0000185);
constexpr NTSTATUS STATUS_INVALID_BUFFER_SIZE = static_cast<NTSTATUS>(0xC0000206);
constexpr NTSTATUS STATUS_NOT_FOUND = static_cast<NTSTATUS>(0xC0000225);
constexpr NTSTATUS STATUS_NOT_A_REPARSE_POINT = static_cast<NTSTATUS>(0xC0000275);
constexpr NTSTATUS STATUS_INVALID_PARAMETER_1 = static_cast<NTSTATUS>(0xC00000EF);
constexpr NTSTATUS STATUS_INVALID_PARAMETER_2 = static_cast<NTSTATUS>(0xC00000F0);
constexpr NTSTATUS STATUS_INVALID_PARAMETER_3 = static_cast<NTSTATUS>(0xC00000F1);

constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

// The Windows error of a status: STATUS_SUCCESS is 0; a status with the customer bit (0x20000000) is
// returned as it is; one of the Win32 facility (0x8007xxxx, 0xC007xxxx) is its low 16 bits; the statuses
// this machine produces map as on Windows; anything else is ERROR_MR_MID_NOT_FOUND (317).
ULONG NTAPI RtlNtStatusToDosError(NTSTATUS status);

// TRUE once the process has begun to end through ExitProcess (also when its main function returned).
BOOLEAN NTAPI RtlDllShutdownInProgress();

// The module that contains `pc`: its handle (the module's base), also stored in *base; NULL when the address
// lies in no loaded module.
PVOID NTAPI RtlPcToFileHeader(PVOID pc, PVOID* base);

// --- Process information ------------------------------------------------------------------------------------

struct UNICODE_STRING {
  USHORT Length;         // bytes, without the terminator
  USHORT MaximumLength;  // bytes of the buffer
  PWSTR Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;

enum PROCESSINFOCLASS : int {
  ProcessBasicInformation = 0,
  ProcessWow64Information = 26,
  ProcessProtectionInformation = 61,
};

struct PROCESS_BASIC_INFORMATION {
  NTSTATUS ExitStatus;
  PVOID PebBaseAddress;
  ULONG_PTR AffinityMask;
  LONG BasePriority;
  ULONG_PTR UniqueProcessId;
  ULONG_PTR InheritedFromUniqueProcessId;
};
using PPROCESS_BASIC_INFORMATION = PROCESS_BASIC_INFORMATION*;

// The 64-bit layout, as NtWow64QueryInformationProcess64 fills it.
struct PROCESS_BASIC_INFORMATION64 {
  NTSTATUS ExitStatus;
  ULONG Reserved0;
  ULONGLONG PebBaseAddress;
  ULONGLONG AffinityMask;
  LONG BasePriority;
  ULONG Reserved1;
  ULONGLONG UniqueProcessId;
  ULONGLONG InheritedFromUniqueProcessId;
};

// Classes: ProcessBasicInformation (PROCESS_BASIC_INFORMATION: the PEB the caller's view reads - the 32-bit
// one under WOW64 -, STILL_ACTIVE or the exit code, the affinity of the profile's processors, priority 8,
// the process and parent ids), ProcessWow64Information (ULONG_PTR: the 32-bit PEB of a WOW64 process, else
// 0), ProcessProtectionInformation (one byte: 0, no process of this machine is protected). The buffer must
// have the class's exact size (STATUS_INFO_LENGTH_MISMATCH); other classes give STATUS_INVALID_INFO_CLASS.
// Needs PROCESS_QUERY_INFORMATION or PROCESS_QUERY_LIMITED_INFORMATION (STATUS_ACCESS_DENIED).
NTSTATUS NTAPI NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS info_class, PVOID info, ULONG length,
                                         PULONG return_length);

// WOW64 only: ProcessBasicInformation in the 64-bit layout (PROCESS_BASIC_INFORMATION64, the 64-bit PEB).
NTSTATUS NTAPI NtWow64QueryInformationProcess64(HANDLE process, PROCESSINFOCLASS info_class, PVOID info,
                                                ULONG length, PULONG return_length);
// WOW64 only: reads the simulated address space at a 64-bit address. Needs PROCESS_VM_READ.
NTSTATUS NTAPI NtWow64ReadVirtualMemory64(HANDLE process, ULONGLONG address, PVOID buffer, ULONGLONG size,
                                          ULONGLONG* bytes_read);

// --- System information -------------------------------------------------------------------------------------

enum SYSTEM_INFORMATION_CLASS : int {
  SystemBasicInformation = 0,
  SystemProcessorInformation = 1,
};

struct SYSTEM_BASIC_INFORMATION {
  ULONG Reserved;
  ULONG TimerResolution;
  ULONG PageSize;
  ULONG NumberOfPhysicalPages;
  ULONG LowestPhysicalPageNumber;
  ULONG HighestPhysicalPageNumber;
  ULONG AllocationGranularity;
  ULONG_PTR MinimumUserModeAddress;
  ULONG_PTR MaximumUserModeAddress;
  ULONG_PTR ActiveProcessorsAffinityMask;
  CHAR NumberOfProcessors;
};

struct SYSTEM_PROCESSOR_INFORMATION {
  USHORT ProcessorArchitecture;
  USHORT ProcessorLevel;
  USHORT ProcessorRevision;
  USHORT MaximumProcessors;
  ULONG ProcessorFeatureBits;
};

// WOW64 only: the native system's basic and processor information (the machine's architecture and
// processors, not the 32-bit view). The buffer must have the class's exact size.
NTSTATUS NTAPI NtWow64GetNativeSystemInformation(SYSTEM_INFORMATION_CLASS info_class, PVOID info, ULONG length,
                                                 PULONG return_length);

namespace plx::platform::native {

// Fixed addresses of the simulated address space (see above).
constexpr ULONGLONG k_peb64 = 0x000007FFFFFD0000ULL;
constexpr ULONGLONG k_params64 = 0x000007FFFFFD2000ULL;
constexpr ULONGLONG k_text64 = 0x000007FFFFFD4000ULL;
constexpr ULONGLONG k_peb32 = 0x7EFDE000ULL;
constexpr ULONGLONG k_params32 = 0x7EFD0000ULL;
constexpr ULONGLONG k_text32 = 0x7EFD2000ULL;

}  // namespace plx::platform::native

// --- File objects ---------------------------------------------------------------------------------------

struct IO_STATUS_BLOCK {
  union {
    NTSTATUS Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;
using PIO_APC_ROUTINE = void(NTAPI*)(PVOID context, PIO_STATUS_BLOCK status, ULONG reserved);

enum OBJECT_INFORMATION_CLASS : int {
  ObjectNameInformation = 1,
};

// The name follows the structure in the same buffer; Name.Length counts its bytes (sizeof(wchar_t) each).
struct OBJECT_NAME_INFORMATION {
  UNICODE_STRING Name;
};

enum FILE_INFORMATION_CLASS : int {
  FileBasicInformation = 4,
  FileStandardInformation = 5,
  FileNameInformation = 9,
  FileRenameInformation = 10,
  FileDispositionInformation = 13,
  FileNetworkOpenInformation = 34,
  FileDispositionInformationEx = 64,
  FileCaseSensitiveInformation = 71,
};

struct FILE_BASIC_INFORMATION {
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  ULONG FileAttributes;
};

struct FILE_STANDARD_INFORMATION {
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  ULONG NumberOfLinks;
  BOOLEAN DeletePending;
  BOOLEAN Directory;
};

struct FILE_NETWORK_OPEN_INFORMATION {
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  ULONG FileAttributes;
};

struct FILE_DISPOSITION_INFORMATION {
  BOOLEAN DeleteFile;
};

// FileNameLength is in bytes (sizeof(wchar_t) per character); the name is not terminated.
struct FILE_NAME_INFORMATION {
  ULONG FileNameLength;
  WCHAR FileName[1];
};

struct FILE_RENAME_INFORMATION {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  ULONG FileNameLength;
  WCHAR FileName[1];
};

constexpr ULONG FILE_DISPOSITION_DO_NOT_DELETE = 0x00000000;
constexpr ULONG FILE_DISPOSITION_DELETE = 0x00000001;
constexpr ULONG FILE_DISPOSITION_POSIX_SEMANTICS = 0x00000002;
constexpr ULONG FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE = 0x00000010;
struct FILE_DISPOSITION_INFORMATION_EX {
  ULONG Flags;
};

// The per-directory case-sensitivity flag of Windows 10 1803 and later.
constexpr ULONG FILE_CS_FLAG_CASE_SENSITIVE_DIR = 0x00000001;
struct FILE_CASE_SENSITIVE_INFORMATION {
  ULONG Flags;
};

// --- Opening files by their NT name ------------------------------------------------------------------------

constexpr ULONG OBJ_INHERIT = 0x00000002;
constexpr ULONG OBJ_CASE_INSENSITIVE = 0x00000040;

struct OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  PUNICODE_STRING ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
};
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;

// Open options.
constexpr ULONG FILE_DIRECTORY_FILE = 0x00000001;
constexpr ULONG FILE_WRITE_THROUGH = 0x00000002;
constexpr ULONG FILE_SEQUENTIAL_ONLY = 0x00000004;
constexpr ULONG FILE_NO_INTERMEDIATE_BUFFERING = 0x00000008;
constexpr ULONG FILE_SYNCHRONOUS_IO_ALERT = 0x00000010;
constexpr ULONG FILE_SYNCHRONOUS_IO_NONALERT = 0x00000020;
constexpr ULONG FILE_NON_DIRECTORY_FILE = 0x00000040;
constexpr ULONG FILE_NO_EA_KNOWLEDGE = 0x00000200;
constexpr ULONG FILE_RANDOM_ACCESS = 0x00000800;
constexpr ULONG FILE_DELETE_ON_CLOSE = 0x00001000;
constexpr ULONG FILE_OPEN_BY_FILE_ID = 0x00002000;
constexpr ULONG FILE_OPEN_FOR_BACKUP_INTENT = 0x00004000;
constexpr ULONG FILE_OPEN_REPARSE_POINT = 0x00200000;
constexpr ULONG FILE_VALID_OPTION_FLAGS = 0x00FFFFFF;

// IO_STATUS_BLOCK.Information of a successful open.
constexpr ULONG_PTR FILE_OPENED = 0x00000001;

// Opens an existing file, directory or device by its NT name over the same open path as CreateFileW (access
// rules, read-only files, share modes between the machine's processes):
// - "\??\C:\dir" names what "\\?\C:\dir" names (no normalisation); "\??\C:" is the volume, not its root
//   folder, and "\??\Name" other devices; "\Device\HarddiskVolume<N>\..." (NtQueryObject's names) the
//   drive's files. Any other rooted name gives STATUS_OBJECT_PATH_NOT_FOUND, a name without a leading "\"
//   STATUS_OBJECT_PATH_SYNTAX_BAD. A root directory handle is not supported (STATUS_NOT_SUPPORTED).
// - Missing names: STATUS_OBJECT_NAME_NOT_FOUND for the last component, STATUS_OBJECT_PATH_NOT_FOUND for a
//   folder or drive on the way.
// - Directories open without backup intent. FILE_DIRECTORY_FILE refuses anything else with
//   STATUS_NOT_A_DIRECTORY (a volume too), FILE_NON_DIRECTORY_FILE refuses a directory with
//   STATUS_FILE_IS_A_DIRECTORY; both at once, sharing bits other than FILE_SHARE_*, option bits outside
//   FILE_VALID_OPTION_FLAGS, both synchronous options, a synchronous option without SYNCHRONIZE access or
//   FILE_DELETE_ON_CLOSE without DELETE access give STATUS_INVALID_PARAMETER; FILE_OPEN_BY_FILE_ID
//   STATUS_NOT_SUPPORTED.
// - Without a synchronous option the handle is asynchronous (as FILE_FLAG_OVERLAPPED). FILE_WRITE_THROUGH,
//   FILE_OPEN_REPARSE_POINT and FILE_DELETE_ON_CLOSE act as their FILE_FLAG_* counterparts; the other
//   options are accepted and change nothing here. OBJ_INHERIT makes the handle inheritable; names are
//   always compared without regard to case.
// On success *handle is the new handle and io_status->Information FILE_OPENED.
NTSTATUS NTAPI NtOpenFile(PHANDLE handle, ACCESS_MASK desired_access, POBJECT_ATTRIBUTES attributes,
                          PIO_STATUS_BLOCK io_status, ULONG share_access, ULONG open_options);

// Name of an open file handle: "\Device\HarddiskVolume<N>\<path>" (N = 1 for drive A, 3 for C), the volume
// name GetFinalPathNameByHandleW gives with VOLUME_NAME_NT. Other handles have no name here
// (STATUS_OBJECT_TYPE_MISMATCH), unknown ones STATUS_INVALID_HANDLE. A buffer smaller than the structure plus
// the name gives STATUS_INFO_LENGTH_MISMATCH (below the structure) or STATUS_BUFFER_OVERFLOW; `return_length`
// then tells the size needed.
NTSTATUS NTAPI NtQueryObject(HANDLE handle, OBJECT_INFORMATION_CLASS info_class, PVOID info, ULONG length,
                             PULONG return_length);

// FileNameInformation gives the file's current path without its drive ("\folder\name.log"), following
// renames; a buffer too small for it gets what fits and STATUS_BUFFER_OVERFLOW.
// Classes FileBasicInformation, FileStandardInformation and FileNetworkOpenInformation of an open file;
// the buffer must hold the class's structure (STATUS_INFO_LENGTH_MISMATCH), other classes give
// STATUS_INVALID_INFO_CLASS.
// FileCaseSensitiveInformation (build 17134 and later, STATUS_INVALID_INFO_CLASS before): the directory's
// case-sensitivity flags, 0 unless they were set; STATUS_INVALID_PARAMETER for anything but a directory (a
// link opened as itself is none here).
NTSTATUS NTAPI NtQueryInformationFile(HANDLE file, PIO_STATUS_BLOCK io_status, PVOID info, ULONG length,
                                      FILE_INFORMATION_CLASS info_class);
// FileRenameInformation (needs DELETE; no root directory): a bare name renames the file inside its own
// folder, a full path ("C:\..." or "\??\C:\...") moves it there.
// Classes FileBasicInformation (times that are not 0 and attributes that are not 0; needs
// FILE_WRITE_ATTRIBUTES), FileDispositionInformation and FileDispositionInformationEx (need DELETE). Deleting
// a read-only file gives STATUS_CANNOT_DELETE unless FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE is given
// (a flag of Windows 10 1809 and later: refused with STATUS_INVALID_PARAMETER before build 17763, like the
// whole Ex class before build 14393 with STATUS_INVALID_INFO_CLASS). Either way the file is marked for deletion
// (opening it is refused, ERROR_ACCESS_DENIED). Without FILE_DISPOSITION_POSIX_SEMANTICS
// its name goes with its last handle; with them, on every build that has the class, the name goes when this
// handle closes and the other handles keep only the data.
// FileCaseSensitiveInformation (build 17134 and later, STATUS_INVALID_INFO_CLASS before; needs
// FILE_WRITE_ATTRIBUTES): sets or clears FILE_CS_FLAG_CASE_SENSITIVE_DIR of a directory, kept with the host
// folder (STATUS_INVALID_PARAMETER for other flags or anything but a directory). The flag is recorded and
// reported only: names inside a marked directory still resolve without regard to case, like every name on
// this machine, and new subdirectories do not inherit it.
NTSTATUS NTAPI NtSetInformationFile(HANDLE file, PIO_STATUS_BLOCK io_status, PVOID info, ULONG length,
                                    FILE_INFORMATION_CLASS info_class);
// DeviceIoControl through the native call: the device's Windows error comes back as the status of the Win32
// facility (0xC0070000 | error), which RtlNtStatusToDosError turns back into the error. Completes before it
// returns; `event` and the APC are not used.
NTSTATUS NTAPI NtDeviceIoControlFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apc_context,
                                     PIO_STATUS_BLOCK io_status, ULONG code, PVOID in, ULONG in_size, PVOID out,
                                     ULONG out_size);

// --- Kernel objects by their NT name ------------------------------------------------------------------------

// Fills a counted string over `source` (lengths in bytes of this build's wchar_t; no copy is made); a null
// source gives an empty string with no buffer.
void NTAPI RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);

// Opens an existing mutant by its NT name: "\BaseNamedObjects\x" is the Win32 name "Global\x",
// "\Sessions\<n>\BaseNamedObjects\x" session n's "x", and a name of one component ("\x") lives in the root
// of the namespace, where only the machine itself creates objects (the mutant "\PendingRenameMutex" of
// Windows 8 and later, there from every start of the machine). Names are compared exactly.
// STATUS_OBJECT_NAME_NOT_FOUND when there is none, STATUS_OBJECT_TYPE_MISMATCH for another kind of object,
// STATUS_OBJECT_PATH_NOT_FOUND for other directories, STATUS_OBJECT_PATH_SYNTAX_BAD for a name without a
// leading "\", STATUS_NOT_SUPPORTED for a root directory handle.
NTSTATUS NTAPI NtOpenMutant(PHANDLE handle, ACCESS_MASK desired_access, POBJECT_ATTRIBUTES attributes);
// Releases a mutant the calling thread owns; `previous_count` (optional) receives its count before: 0 when it
// was owned once, -n + 1 when n times. STATUS_MUTANT_NOT_OWNED otherwise.
NTSTATUS NTAPI NtReleaseMutant(HANDLE mutant, PLONG previous_count);
// Waits on an object as WaitForSingleObjectEx does: a null time-out waits forever, a negative one is relative
// (100-ns units of machine time), a positive one an absolute machine time. STATUS_WAIT_0,
// STATUS_ABANDONED_WAIT_0, STATUS_TIMEOUT, STATUS_USER_APC, or the failure's status.
NTSTATUS NTAPI NtWaitForSingleObject(HANDLE handle, BOOLEAN alertable, PLARGE_INTEGER timeout);
// Closes any handle; STATUS_INVALID_HANDLE for one that is not open.
NTSTATUS NTAPI NtClose(HANDLE handle);
