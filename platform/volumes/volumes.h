// Volumes of the simulated machine: one per drive of the profile, plus the number of volumes without a drive
// letter that the profile document gives as "unmounted_volumes" (they hold no files). Drive X's volume is
// the NT device "\Device\HarddiskVolume<N>" (N = 1 for A, 3 for C) with the stable GUID name
// "\\?\Volume{<serial>-0000-0000-0000-<letter>}\"; the volumes without a letter are HarddiskVolume27 on.
// The file API does not open volume GUID paths.
//
// Thread safety: every function may be called from any thread; a search handle one call at a time.
#pragma once

#include "platform/base/types.h"

// Volume GUID names with their trailing backslash. A buffer too small fails with ERROR_FILENAME_EXCED_RANGE;
// the end of the list is ERROR_NO_MORE_FILES.
HANDLE WINAPI FindFirstVolumeW(LPWSTR volume_name, DWORD length);
BOOL WINAPI FindNextVolumeW(HANDLE find, LPWSTR volume_name, DWORD length);
BOOL WINAPI FindVolumeClose(HANDLE find);

// The NT device of "C:" or "Volume{...}" as a list ending in two zeros; the result counts every character
// stored. A null name lists every drive name. Unknown names fail with ERROR_FILE_NOT_FOUND, a buffer too small with
// ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI QueryDosDeviceW(LPCWSTR device_name, LPWSTR target_path, DWORD max);

// The volume GUID name of a mount point given with its trailing backslash ("C:\"): ERROR_INVALID_NAME without
// it, ERROR_NOT_A_REPARSE_POINT for a folder that is no mount point.
BOOL WINAPI GetVolumeNameForVolumeMountPointW(LPCWSTR mount_point, LPWSTR volume_name, DWORD length);

// The mount paths of a volume ("C:\") as a list ending in two zeros (only the final zero for an unmounted
// volume); ERROR_MORE_DATA with *return_length set when the buffer is too small.
BOOL WINAPI GetVolumePathNamesForVolumeNameW(LPCWSTR volume_name, LPWSTR names, DWORD length, PDWORD return_length);
