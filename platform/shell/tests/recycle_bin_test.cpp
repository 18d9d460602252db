// Emptying the Recycle Bin: every drive's "$Recycle.Bin" loses what it holds (the folders stay, nothing outside
// them goes), or one drive's for a root; the call and its flags reach the shell log; a file held open without
// delete sharing stays and its error is the answer while the rest goes.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/machine/machine.h"
#include "platform/shell/recycle_bin.h"
#include "platform/shell/shell_notify.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

class RecycleBin : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.drives = {L'C', L'D'};
    return p;
  }
  static fs::path bin(wchar_t drive) { return plx::platform::current_machine().drive_root(drive) / "$Recycle.Bin"; }
  // A deleted file two folders deep in the user's part of the bin, and a read-only one beside it.
  static void fill(wchar_t drive) {
    const fs::path user = bin(drive) / "S-1-5-21-1-2-3-1001" / "$R1234";
    fs::create_directories(user);
    std::ofstream(user / "deleted.txt") << "gone";
    std::ofstream(bin(drive) / "S-1-5-21-1-2-3-1001" / "$IABCD.txt") << "info";
    const std::wstring read_only = std::wstring(1, drive) + L":\\$Recycle.Bin\\S-1-5-21-1-2-3-1001\\$IABCD.txt";
    ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  static bool empty(wchar_t drive) { return fs::is_directory(bin(drive)) && fs::is_empty(bin(drive)); }
};

TEST_F(RecycleBin, NoRootEmptiesTheBinOfEveryDriveAndRecordsTheCallWithItsFlags) {
  fill(L'C');
  fill(L'D');
  std::ofstream(plx::platform::current_machine().drive_root(L'D') / "kept.txt") << "outside the bin";

  EXPECT_EQ(SHEmptyRecycleBinW(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOSOUND), S_OK);

  EXPECT_TRUE(empty(L'C'));
  EXPECT_TRUE(empty(L'D'));
  EXPECT_TRUE(fs::exists(plx::platform::current_machine().drive_root(L'D') / "kept.txt"));
  const auto calls = plx::platform::recorded_shell_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].call, "SHEmptyRecycleBinW");
  EXPECT_EQ(calls[0].root, "");
  EXPECT_EQ(calls[0].flags, SHERB_NOCONFIRMATION | SHERB_NOSOUND);
  EXPECT_NE(calls[0].time, 0u);
  // The call is no change notification.
  EXPECT_TRUE(plx::platform::recorded_shell_notifications().empty());
}

TEST_F(RecycleBin, ARootEmptiesOnlyItsDriveAndOneNamingNoDriveIsRefused) {
  fill(L'C');
  fill(L'D');
  EXPECT_EQ(SHEmptyRecycleBinW(nullptr, L"d:\\", 0), S_OK);
  EXPECT_TRUE(empty(L'D'));
  EXPECT_FALSE(empty(L'C'));

  for (const wchar_t* root : {L"E:\\", L"\\\\server\\share", L"relative"}) {
    EXPECT_EQ(SHEmptyRecycleBinW(nullptr, root, 0), static_cast<HRESULT>(0x80070057)) << root;
  }
  EXPECT_FALSE(empty(L'C'));
  const auto calls = plx::platform::recorded_shell_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].root, "d:\\");
}

TEST_F(RecycleBin, AFileHeldWithoutDeleteSharingStaysAndTheRestGoes) {
  fill(L'C');
  std::ofstream(bin(L'C') / "held.txt") << "open";
  const HANDLE held = CreateFileW(L"C:\\$Recycle.Bin\\held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  EXPECT_EQ(SHEmptyRecycleBinW(nullptr, L"C:\\", SHERB_NOPROGRESSUI), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  CloseHandle(held);

  EXPECT_TRUE(fs::exists(bin(L'C') / "held.txt"));
  EXPECT_FALSE(fs::exists(bin(L'C') / "S-1-5-21-1-2-3-1001"));
  ASSERT_EQ(plx::platform::recorded_shell_calls().size(), 1u);
}

}  // namespace
