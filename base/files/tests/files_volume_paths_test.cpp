// Volume GUID paths, NT device paths and DOS paths of the machine's volumes.
#include <gtest/gtest.h>

#include "base/files/paths/volume_paths.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/volumes/volumes.h"
#include "tests/support/machine_fixture.h"

namespace plx::files {
namespace {

// Drives C and D, and one volume without a drive letter.
class VolumePaths : public testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.drives = {L'C', L'D'};
    p.document["unmounted_volumes"] = 1;
    return p;
  }
  // The volume GUID path of a drive, as the system names it; of the volume without a letter for 0.
  static std::wstring guid_of(wchar_t drive) {
    if (drive == 0) return L"\\\\?\\Volume{00000000-0000-0000-0000-000000000100}";
    wchar_t name[MAX_PATH];
    const wchar_t root[] = {drive, L':', L'\\', 0};
    EXPECT_TRUE(GetVolumeNameForVolumeMountPointW(root, name, MAX_PATH));
    std::wstring text(name);
    text.pop_back();
    return text;
  }
};

TEST_F(VolumePaths, VolumeGuidPathOfADirectory) {
  EXPECT_EQ(get_volume_guid_path(L"C:\\Windows\\System32"), guid_of(L'C'));
  EXPECT_EQ(get_volume_guid_path(L"d:\\data"), guid_of(L'D'));
}

TEST_F(VolumePaths, NtPathsBecomeDosPaths) {
  struct row {
    const wchar_t* nt;
    std::wstring dos;
  } rows[] = {
      {L"\\Device\\HarddiskVolume3\\Windows\\notepad.exe", L"C:\\Windows\\notepad.exe"},
      {L"\\device\\harddiskvolume4\\x\\y.txt", L"D:\\x\\y.txt"},
      {L"\\Device\\Mup\\server\\share\\file.txt", L"\\\\server\\share\\file.txt"},
      {L"\\Device\\LanmanRedirector\\server\\share\\a", L"\\\\server\\share\\a"},
      {L"\\SystemRoot\\System32\\drivers\\x.sys", L"C:\\Windows\\System32\\drivers\\x.sys"},
      // A volume without a drive letter keeps its GUID path; a path on no volume the GLOBALROOT form.
      {L"\\Device\\HarddiskVolume27\\boot\\bcd", guid_of(0) + L"\\boot\\bcd"},
      {L"\\Device\\HarddiskVolume30\\x", L"\\\\.\\GLOBALROOT\\Device\\HarddiskVolume30\\x"},
      {L"\\Device\\CdRom0\\setup.exe", L"\\\\.\\GLOBALROOT\\Device\\CdRom0\\setup.exe"},
  };
  for (const row& r : rows) EXPECT_EQ(nt_path_to_dos_path(r.nt), r.dos) << r.nt;
}

TEST_F(VolumePaths, ConversionsThroughTheGuidForm) {
  EXPECT_EQ(nt_path_to_volume_guid_path(L"\\Device\\HarddiskVolume4\\a"), guid_of(L'D') + L"\\a");
  EXPECT_EQ(volume_guid_path_to_dos_path(guid_of(L'C') + L"\\Program Files\\x"), L"C:\\Program Files\\x");
  EXPECT_EQ(volume_guid_path_to_dos_path(guid_of(0) + L"\\x"), guid_of(0) + L"\\x");
}

TEST_F(VolumePaths, FailuresCarryTheirCodes) {
  try {
    nt_path_to_volume_guid_path(L"\\Device\\Nowhere\\x");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_PATH_NOT_FOUND));
    EXPECT_STREQ(e.what(), "Unable to convert NT path '\\Device\\Nowhere\\x' to a volume GUID path!");
  }
  try {
    nt_path_to_dos_path(L"");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_INVALID_PARAMETER));
  }
  try {
    volume_guid_path_to_dos_path(L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\x");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to retrieve volume paths for volume"), std::string::npos);
  }
  try {
    get_volume_guid_path(L"Q:\\x");  // parses, but the machine has no such volume
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to retrieve volume mount point"), std::string::npos);
  }
}

}  // namespace
}  // namespace plx::files
