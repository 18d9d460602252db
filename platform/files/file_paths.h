// Path names and the machine's folders and volumes: full and long/short path names, the current directory,
// temporary files, the Windows and system folders, drives and volume information.
//
// Thread safety: every function may be called from any thread; the current directory is process-wide.
#pragma once

#include "platform/base/types.h"

DWORD WINAPI GetFullPathNameW(LPCWSTR file_name, DWORD size, LPWSTR buffer, LPWSTR* file_part);
DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path);
// The machine has no 8.3 names: both return the existing path in its long form.
DWORD WINAPI GetLongPathNameW(LPCWSTR short_path, LPWSTR buffer, DWORD size);
DWORD WINAPI GetShortPathNameW(LPCWSTR long_path, LPWSTR buffer, DWORD size);

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer);
UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR temp_file_name);

UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size);
UINT WINAPI GetSystemWow64DirectoryW(LPWSTR buffer, UINT size);

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

constexpr DWORD FILE_CASE_SENSITIVE_SEARCH = 0x00000001;
constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x00000002;
constexpr DWORD FILE_UNICODE_ON_DISK = 0x00000004;
constexpr DWORD FILE_PERSISTENT_ACLS = 0x00000008;
constexpr DWORD FILE_SUPPORTS_REPARSE_POINTS = 0x00000080;
constexpr DWORD FILE_NAMED_STREAMS = 0x00040000;
constexpr DWORD FILE_SUPPORTS_HARD_LINKS = 0x00400000;

// The profile document's "volumes" object gives drive letters a type and optionally sizes:
// {"D": {"type": "cdrom"}, "R": {"type": "ramdisk", "total": 1073741824, "free": 536870912}}; the types are
// "fixed", "removable", "cdrom", "remote" and "ramdisk". Such a letter is a logical drive (a folder drive_<letter>
// holds its files only when "drives" names it too); the drives of "drives" without an entry are fixed, and
// their sizes are the host's.
UINT WINAPI GetDriveTypeW(LPCWSTR root);
DWORD WINAPI GetLogicalDrives();
// "C:\\" and so on, each NUL-terminated, with a closing NUL; the characters stored without the last NUL, or
// the size needed with it when `length` is too small.
DWORD WINAPI GetLogicalDriveStringsW(DWORD length, LPWSTR buffer);
BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                                PULARGE_INTEGER total_free);
BOOL WINAPI GetVolumePathNameW(LPCWSTR file_name, LPWSTR volume_path, DWORD size);
// The file system is "NTFS" unless the profile document's "file_systems" object names another for the drive letter.
BOOL WINAPI GetVolumeInformationW(LPCWSTR root, LPWSTR volume_name, DWORD volume_name_size, LPDWORD serial,
                                  LPDWORD max_component, LPDWORD flags, LPWSTR file_system, DWORD file_system_size);

// The targets of a DOS device name: "C:" (a drive of the machine) and its "Volume{...}" name give
// "\Device\HarddiskVolume<N>" (N = 1 for A, 3 for C). The list ends with an extra NUL; the result counts every
// character stored. Without a name, every drive name is listed. ERROR_FILE_NOT_FOUND for an unknown name,
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
DWORD WINAPI QueryDosDeviceW(LPCWSTR device_name, LPWSTR target_path, DWORD max);
