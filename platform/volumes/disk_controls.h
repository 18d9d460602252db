// The disk controls that tell which disk holds a volume and how busy a disk is. A volume handle ("\\.\C:")
// answers IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS with one extent on the profile's "system_disk_number" (0 unless
// set); it opens for FILE_READ_ATTRIBUTES alone without administrator rights, as on Windows. A physical drive
// ("\\.\PhysicalDriveN") exists only where a test registers a disk_performance_device under that name; it
// answers IOCTL_DISK_PERFORMANCE with the counters the test sets and takes IOCTL_DISK_PERFORMANCE_OFF.
//
// Thread safety: any thread; a disk_performance_device guards its counters.
#pragma once

#include <mutex>

#include "platform/base/types.h"
#include "platform/services/devices/devices.h"

#define IOCTL_VOLUME_BASE 0x00000056
#define IOCTL_DISK_BASE FILE_DEVICE_DISK
#define IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS CTL_CODE(IOCTL_VOLUME_BASE, 0, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_DISK_PERFORMANCE CTL_CODE(IOCTL_DISK_BASE, 0x0008, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_DISK_PERFORMANCE_OFF CTL_CODE(IOCTL_DISK_BASE, 0x0018, METHOD_BUFFERED, FILE_ANY_ACCESS)

struct DISK_EXTENT {
  DWORD DiskNumber;
  LARGE_INTEGER StartingOffset;
  LARGE_INTEGER ExtentLength;
};

// Room for one extent; more extents need a larger buffer (ERROR_MORE_DATA with the count filled in).
struct VOLUME_DISK_EXTENTS {
  DWORD NumberOfDiskExtents;
  DISK_EXTENT Extents[1];
};

struct DISK_PERFORMANCE {
  LARGE_INTEGER BytesRead;
  LARGE_INTEGER BytesWritten;
  LARGE_INTEGER ReadTime;
  LARGE_INTEGER WriteTime;
  LARGE_INTEGER IdleTime;
  DWORD ReadCount;
  DWORD WriteCount;
  DWORD QueueDepth;
  DWORD SplitCount;
  LARGE_INTEGER QueryTime;
  DWORD StorageDeviceNumber;
  WCHAR StorageManagerName[8];
};

namespace plx::platform {

class disk_performance_device : public simulated_device {
 public:
  // The counters the next IOCTL_DISK_PERFORMANCE answers.
  void set_counters(const DISK_PERFORMANCE& counters);
  // How often the counters were asked for and switched off.
  int queries() const;
  int switched_off() const;

  DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                   DWORD& bytes_returned) override;

 private:
  mutable std::mutex lock_;
  DISK_PERFORMANCE counters_{};
  int queries_ = 0;
  int switched_off_ = 0;
};

}  // namespace plx::platform
