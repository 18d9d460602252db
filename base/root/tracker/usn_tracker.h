// Client of the suite's USN tracker device: it marks a file, and later tells whether the file is still the
// one that was marked. The device is "\\.\" and the branded "USNTracker"; the process keeps one cached
// handle to it (opened once, a failed open remembered until the base library restarts), while each request
// may also bring its own device handle or open one for itself. Results are Windows error codes.
//
// Threading: the first opening of the cached handle is serialised by the tracker lock; requests are
// independent and may come from any thread.
#pragma once

#include "base/root/files/file_handles.h"
#include "platform/base/types.h"

namespace plx::root {

// What a request is about: a path, optionally its native path ("\Device\HarddiskVolume3\..."), optionally
// an open record of the file (its handle is then what the device is told).
struct UsnTrackerTarget {
  const wchar_t* path = nullptr;
  const wchar_t* native_path = nullptr;
  FileHandleRecord* record = nullptr;
};

// Request codes of the device.
constexpr DWORD kUsnMarkByPath = 0x2A7C0004;
constexpr DWORD kUsnMarkByHandle = 0x2A7C0008;
constexpr DWORD kUsnQueryByPath = 0x2A7C000C;
constexpr DWORD kUsnQueryByHandle = 0x2A7C0010;

// The cached device handle, opened on first use; null when the device is not there.
HANDLE GetUsnTrackerDevice();
// Marks the target. `device` may be null: the request then opens a device handle of its own. 160 for a
// missing target (or one with neither path, native path nor record), 6 for a record the generic file
// marks as not a file handle; otherwise the error of the open or of the device.
DWORD UsnTrackerMark(HANDLE device, const UsnTrackerTarget* target);
// Asks about the target; *answer (when given) is the device's answer, 0 when the request failed.
DWORD UsnTrackerQuery(HANDLE device, const UsnTrackerTarget* target, DWORD* answer);

}  // namespace plx::root
