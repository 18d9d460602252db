// The disk controls: the extents of a volume on the system disk and the counters of a physical drive that a
// test registers.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/volumes/disk_controls.h"
#include "tests/support/machine_fixture.h"

namespace {

// The profile is not elevated, so a volume can be opened here only with attribute access. Disk
// number 2 differs from the 0 that a missing setting would give.
class DiskControls : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = false;  // the extents need no rights
    p.document["system_disk_number"] = 2;
    return p;
  }
};

TEST_F(DiskControls, TheSystemVolumeHasOneExtentOnTheSystemDisk) {
  // FILE_READ_ATTRIBUTES is the only right asked for; adding GENERIC_READ would make the open fail
  // with access denied under this profile.
  HANDLE volume = CreateFileW(L"\\\\.\\C:", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  VOLUME_DISK_EXTENTS extents{};
  DWORD bytes = 0;
  ASSERT_TRUE(DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof extents,
                              &bytes, nullptr));
  EXPECT_EQ(bytes, sizeof extents);
  EXPECT_EQ(extents.NumberOfDiskExtents, 1u);
  EXPECT_EQ(extents.Extents[0].DiskNumber, 2u);
  // The length comes from the host's file system, so only its sign can be checked.
  EXPECT_GT(extents.Extents[0].ExtentLength.QuadPart, 0);
  // Four bytes cannot hold the extents, and the call must fail instead of filling part of the
  // buffer.
  DWORD small = 0;
  EXPECT_FALSE(DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &small, sizeof small, &bytes,
                               nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  CloseHandle(volume);
}

TEST_F(DiskControls, ARegisteredDriveAnswersItsCountersAndNoneIsThereOtherwise) {
  // Before registration the name leads nowhere, which shows that the later open succeeds through
  // the registered device.
  EXPECT_EQ(CreateFileW(L"\\\\.\\PhysicalDrive2", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  auto drive = std::make_shared<plx::platform::disk_performance_device>();
  DISK_PERFORMANCE counters{};
  // Four different values, so that two swapped fields would show.
  counters.ReadTime.QuadPart = 11;
  counters.WriteTime.QuadPart = 22;
  counters.IdleTime.QuadPart = 33;
  counters.QueryTime.QuadPart = 44;
  drive->set_counters(counters);
  plx::platform::register_device(L"PhysicalDrive2", drive);
  HANDLE disk = CreateFileW(L"\\\\.\\PhysicalDrive2", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  DISK_PERFORMANCE answer{};
  DWORD bytes = 0;
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_PERFORMANCE, nullptr, 0, &answer, sizeof answer, &bytes, nullptr));
  EXPECT_EQ(bytes, sizeof answer);
  EXPECT_EQ(answer.ReadTime.QuadPart, 11);
  EXPECT_EQ(answer.WriteTime.QuadPart, 22);
  EXPECT_EQ(answer.IdleTime.QuadPart, 33);
  EXPECT_EQ(answer.QueryTime.QuadPart, 44);
  // Switching the counters off needs no buffer and is counted apart from queries, so each of the
  // two counts below ends at 1.
  EXPECT_TRUE(DeviceIoControl(disk, IOCTL_DISK_PERFORMANCE_OFF, nullptr, 0, nullptr, 0, &bytes, nullptr));
  EXPECT_EQ(drive->queries(), 1);
  EXPECT_EQ(drive->switched_off(), 1);
  CloseHandle(disk);
  // Takes back the registration made above, after the handle is closed.
  plx::platform::unregister_device(L"PhysicalDrive2");
}

}  // namespace
