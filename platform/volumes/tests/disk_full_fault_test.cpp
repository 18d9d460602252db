/*
 * Checks that a file named in the profile's disk_full faults stops growing at its byte limit while
 * its neighbour does not. The profile limits one file to 1000 bytes, and the test sends the same
 * three writes to that file and to another in the same directory.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

class DiskFullFault : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    Json::Value fault;
    fault["path"] = "C:\\Data\\Full.bin";
    fault["bytes"] = 1000;
    p.document["faults"]["disk_full"].append(fault);
    return p;
  }
};

TEST_F(DiskFullFault, TheNamedFileTakesItsLimitAndNotOneByteMore) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  const std::string bytes(600, 'd');
  // The first path differs from the profile's only in letter case, so the limit must be found
  // without regard to case.
  for (const wchar_t* path : {L"C:\\data\\full.BIN", L"C:\\Data\\Other.bin"}) {
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), 600, &written, nullptr));
    // 600 + 400 reaches the limit of 1000 exactly and must still succeed; the single byte after it
    // is refused whole.
    EXPECT_TRUE(WriteFile(file, bytes.data(), 400, &written, nullptr));
    EXPECT_EQ(written, 400u);
    const bool limited = std::wstring(path).find(L"full") != std::wstring::npos;
    EXPECT_EQ(WriteFile(file, bytes.data(), 1, &written, nullptr), limited ? FALSE : TRUE) << path;
    if (limited) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
      EXPECT_EQ(written, 0u);
    }
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, limited ? 1000 : 1001) << path;
    CloseHandle(file);
  }
}

}  // namespace
