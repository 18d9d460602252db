#include "system/files/logical_drives.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr ULONGLONG kGiB = 1ULL << 30;

// C is fixed with 3.5 GiB, D a CD drive, R a RAM disk of 1 GiB and Z a network drive.
class Volumes : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = machine_test::profile();
    Json::Value& volumes = p.document["volumes"];
    volumes["C"]["type"] = "fixed";
    volumes["C"]["total"] = Json::UInt64(7 * kGiB / 2);
    volumes["C"]["free"] = Json::UInt64(kGiB + 5);
    volumes["D"]["type"] = "cdrom";
    volumes["R"]["type"] = "ramdisk";
    volumes["R"]["total"] = Json::UInt64(kGiB);
    volumes["R"]["free"] = Json::UInt64(kGiB / 4);
    volumes["Z"]["type"] = "remote";
    return p;
  }
};

TEST_F(Volumes, DrivesTypesAndSizesComeFromTheProfile) {
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 17) | (1u << 25));
  EXPECT_EQ(plx::systools::GetLogicalDrivesWithType(),
            (std::vector<std::pair<std::wstring, UINT>>{
                {L"C:\\", DRIVE_FIXED}, {L"D:\\", DRIVE_CDROM}, {L"R:\\", DRIVE_RAMDISK}, {L"Z:\\", DRIVE_REMOTE}}));
  ULARGE_INTEGER caller{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &caller, &total, &free));
  EXPECT_EQ(total.QuadPart, 7 * kGiB / 2);
  EXPECT_EQ(caller.QuadPart, kGiB + 5);
  EXPECT_EQ(free.QuadPart, kGiB + 5);
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"R:\\", &caller, &total, nullptr));
  EXPECT_EQ(total.QuadPart, kGiB);
  // A CD drive without sizes has no folder of files behind it.
  EXPECT_FALSE(GetDiskFreeSpaceExW(L"D:\\", &caller, &total, nullptr));
  EXPECT_EQ(GetDriveTypeW(L"Q:\\"), DRIVE_NO_ROOT_DIR);
}

TEST(LogicalDrives, AMachineWithoutVolumesHasItsFixedDrives) {
  plx::platform::machine_profile p;
  p.drives = {L'C', L'E'};
  plx::testing::temp_machine machine(p);
  EXPECT_EQ(plx::systools::GetLogicalDrivesWithType(),
            (std::vector<std::pair<std::wstring, UINT>>{{L"C:\\", DRIVE_FIXED}, {L"E:\\", DRIVE_FIXED}}));
  ULARGE_INTEGER total{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(L"C:\\", nullptr, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
}

}  // namespace
