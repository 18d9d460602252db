/*
 * Checks how a drive with a set number of free bytes counts what its files take and give back. The
 * profile gives C 10 MiB free and leaves D without sizes. The tests append, grow, copy, shrink and
 * remove files through the Windows calls and compare the free bytes and file sizes after each
 * step. The last one checks that the count outlives a restart and a new attachment, and starts
 * afresh when the profile changes.
 */
#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "platform/base/errors.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

class VolumeSpace : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    // C has a total and a free size and is bounded; D has only a type.
    p.drives = {L'C', L'D'};
    p.document["volumes"]["C"]["type"] = "fixed";
    p.document["volumes"]["C"]["total"] = Json::UInt64(64 * kMiB);
    p.document["volumes"]["C"]["free"] = Json::UInt64(10 * kMiB);
    p.document["volumes"]["D"]["type"] = "fixed";
    return p;
  }

  // The bytes free to the caller must equal those free on the drive: no per-user quota is
  // modelled.
  static std::uint64_t FreeBytes(const wchar_t* root = L"C:\\") {
    ULARGE_INTEGER caller{}, total{}, free{};
    EXPECT_TRUE(GetDiskFreeSpaceExW(root, &caller, &total, &free));
    EXPECT_EQ(caller.QuadPart, free.QuadPart);
    return free.QuadPart;
  }

  // Shares nothing, so a handle left open would make the next open of the same file fail.
  static HANDLE Open(const wchar_t* path, DWORD disposition = OPEN_ALWAYS) {
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, disposition, 0, nullptr);
  }

  // Writes `bytes` at the end of the file; the Windows error, or ERROR_SUCCESS.
  static DWORD Append(const wchar_t* path, std::uint64_t bytes) {
    // Opening creates a missing file before anything is written, so a refused first append leaves
    // an empty file behind.
    const HANDLE file = Open(path);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    SetFilePointer(file, 0, nullptr, FILE_END);
    const std::string data(bytes, 'x');
    // A start value other than 0 shows that a failed WriteFile sets the count to 0 itself.
    DWORD written = 7;
    const BOOL ok = WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (!ok) {
      EXPECT_EQ(written, 0u);
    }
    CloseHandle(file);
    return error;
  }

  // A missing file gives the largest 64-bit value, which tells it apart from an empty file with
  // size 0.
  static std::uint64_t SizeOf(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return ~0ull;
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  }
};

// Follows one balance: 10 MiB less 9 leaves 1, a request for 2 is refused and takes nothing, an
// overwrite takes nothing, and a last append of 1 MiB brings it to 0.
TEST_F(VolumeSpace, ADriveWithTenMebibytesFreeTakesNineAndRefusesTwoMore) {
  EXPECT_EQ(FreeBytes(), 10 * kMiB);
  EXPECT_EQ(Append(L"C:\\first.bin", 9 * kMiB), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(FreeBytes(), 1 * kMiB);
  EXPECT_EQ(Append(L"C:\\second.bin", 2 * kMiB), DWORD(ERROR_DISK_FULL));
  // The write is refused whole; the 1 MiB that would have fitted is not stored.
  EXPECT_EQ(SizeOf(L"C:\\second.bin"), 0u);
  EXPECT_EQ(FreeBytes(), 1 * kMiB);
  // Overwriting bytes already stored takes nothing; what is left still fits.
  const HANDLE file = Open(L"C:\\first.bin");
  const std::string data(kMiB, 'y');
  DWORD written = 0;
  // A newly opened file is written from its start, so this 1 MiB falls inside the 9 already
  // stored.
  EXPECT_TRUE(WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
  CloseHandle(file);
  EXPECT_EQ(FreeBytes(), 1 * kMiB);
  EXPECT_EQ(Append(L"C:\\second.bin", kMiB), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(FreeBytes(), 0u);
  // A drive without sizes is not bounded.
  EXPECT_EQ(Append(L"D:\\big.bin", 12 * kMiB), DWORD(ERROR_SUCCESS));
}

// Every way a file grows is bounded the same way and leaves the file as it was when refused.
TEST_F(VolumeSpace, EveryGrowthPastTheFreeBytesFailsAndChangesNothing) {
  ASSERT_EQ(Append(L"C:\\base.bin", 7 * kMiB), DWORD(ERROR_SUCCESS));
  ASSERT_EQ(Append(L"C:\\small.bin", 1000), DWORD(ERROR_SUCCESS));
  const std::uint64_t left = FreeBytes();
  // 3145728 - 1000 leaves 3144728 bytes free.
  ASSERT_EQ(left, 3 * kMiB - 1000);
  struct Case {
    const char* name;
    // Tries to make the file exactly that many bytes long and tells whether it worked.
    bool (*grow)(HANDLE file, std::uint64_t to);
  };
  const Case cases[] = {
      {"SetEndOfFile",
       [](HANDLE f, std::uint64_t to) {
         LARGE_INTEGER at{};
         at.QuadPart = static_cast<LONGLONG>(to);
         return SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && SetEndOfFile(f);
       }},
      {"FileEndOfFileInfo",
       [](HANDLE f, std::uint64_t to) {
         FILE_END_OF_FILE_INFO info{};
         info.EndOfFile.QuadPart = static_cast<LONGLONG>(to);
         return SetFileInformationByHandle(f, FileEndOfFileInfo, &info, sizeof(info)) != FALSE;
       }},
      {"WriteFile far past the end",
       [](HANDLE f, std::uint64_t to) {
         LARGE_INTEGER at{};
         // One byte at position to - 1 makes the file that long. The gap before it must be counted
         // too, not just the byte written.
         at.QuadPart = static_cast<LONGLONG>(to - 1);
         DWORD written = 0;
         return SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && WriteFile(f, "z", 1, &written, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HANDLE file = Open(L"C:\\small.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The file already holds 1000 bytes, so the largest size that fits is 1000 + left, here
    // exactly 3 MiB; one byte more must fail.
    EXPECT_FALSE(c.grow(file, 1000 + left + 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_TRUE(c.grow(file, 1000 + left));  // exactly what is free fits
    EXPECT_EQ(FreeBytes(), 0u);
    LARGE_INTEGER back{};
    // Back to 1000 bytes, so that every case starts from the same size and the same free space.
    back.QuadPart = 1000;
    EXPECT_TRUE(SetFilePointerEx(file, back, nullptr, FILE_BEGIN) && SetEndOfFile(file));  // shrinking gives it back
    CloseHandle(file);
    EXPECT_EQ(SizeOf(L"C:\\small.bin"), 1000u);
    EXPECT_EQ(FreeBytes(), left);
  }
  // A copy that does not fit writes nothing; one that does takes its size.
  EXPECT_FALSE(CopyFileW(L"C:\\base.bin", L"C:\\copy1.bin", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
  // The source has 7 MiB and under 3 MiB is free; the refused copy must not keep any of it.
  EXPECT_EQ(FreeBytes(), left);
  EXPECT_TRUE(CopyFileW(L"C:\\small.bin", L"C:\\copy2.bin", FALSE));
  EXPECT_EQ(FreeBytes(), left - 1000);
}

// The free bytes come back as files shrink or go, whichever way they go.
TEST_F(VolumeSpace, RemovedAndReplacedFilesGiveTheirBytesBack) {
  struct Case {
    const char* name;
    // Each case must leave gone.bin missing, whatever it does on the way.
    void (*remove)();
  };
  const Case cases[] = {
      {"DeleteFileW", [] { EXPECT_TRUE(DeleteFileW(L"C:\\gone.bin")); }},
      {"delete on close",
       [] {
         // The handle asks for nothing but deletion; the file goes when the handle is closed.
         const HANDLE f = CreateFileW(L"C:\\gone.bin", DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr);
         EXPECT_NE(f, INVALID_HANDLE_VALUE);
         CloseHandle(f);
       }},
      {"truncated by CREATE_ALWAYS",
       [] {
         // Opening with CREATE_ALWAYS empties the file. The delete that follows only removes the
         // empty file, as the checks after the case expect it gone.
         const HANDLE f = Open(L"C:\\gone.bin", CREATE_ALWAYS);
         EXPECT_NE(f, INVALID_HANDLE_VALUE);
         CloseHandle(f);
         EXPECT_TRUE(DeleteFileW(L"C:\\gone.bin"));
       }},
      {"replaced by a move",
       [] {
         // The small file takes 10 bytes, the move gives back the 8 MiB of the file it replaces,
         // and the delete returns the last 10.
         EXPECT_EQ(Append(L"C:\\tiny.bin", 10), DWORD(ERROR_SUCCESS));
         EXPECT_TRUE(MoveFileExW(L"C:\\tiny.bin", L"C:\\gone.bin", MOVEFILE_REPLACE_EXISTING));
         EXPECT_TRUE(DeleteFileW(L"C:\\gone.bin"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This works for every case only if the one before gave back all its bytes, since 8 of the 10
    // MiB are taken again.
    ASSERT_EQ(Append(L"C:\\gone.bin", 8 * kMiB), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(FreeBytes(), 2 * kMiB);
    c.remove();
    EXPECT_EQ(SizeOf(L"C:\\gone.bin"), ~0ull);
    EXPECT_EQ(FreeBytes(), 10 * kMiB);
  }
}

// The count is the machine's: another process (the restart tool, deleting at boot) and a new mapping see it,
// and a profile that gives the drive another "free" starts it again.
TEST_F(VolumeSpace, TheCountIsSharedByTheMachineAndFollowsTheProfile) {
  ASSERT_EQ(Append(L"C:\\stay.bin", 3 * kMiB), DWORD(ERROR_SUCCESS));
  ASSERT_EQ(Append(L"C:\\boot.bin", 2 * kMiB), DWORD(ERROR_SUCCESS));
  // A null target with this flag asks for deletion at the next restart, so the file keeps its
  // bytes until then.
  ASSERT_TRUE(MoveFileExW(L"C:\\boot.bin", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_EQ(plx::testing::run_machine_tool("restart"), 0);
  EXPECT_EQ(SizeOf(L"C:\\boot.bin"), ~0ull);
  // 10 less 3 and 2 leaves 5; the deletion at restart gives 2 back.
  EXPECT_EQ(FreeBytes(), 7 * kMiB);

  plx::platform::attach_machine(machine().root());
  // Attaching to the same root again must not return to the profile's 10 MiB.
  EXPECT_EQ(FreeBytes(), 7 * kMiB);

  Json::Value doc;
  {
    std::ifstream in(machine().root() / "machine.json");
    in >> doc;
  }
  doc["volumes"]["C"]["free"] = Json::UInt64(5 * kMiB);
  {
    // Written in its own scope, so that the file is complete and closed before the machine is
    // attached again.
    std::ofstream out(machine().root() / "machine.json", std::ios::trunc);
    out << doc;
  }
  plx::platform::attach_machine(machine().root());
  // The new figure is taken as it stands; the 3 MiB already stored in stay.bin are not subtracted
  // from it.
  EXPECT_EQ(FreeBytes(), 5 * kMiB);
  EXPECT_EQ(Append(L"C:\\stay.bin", 5 * kMiB + 1), DWORD(ERROR_DISK_FULL));
  EXPECT_EQ(SizeOf(L"C:\\stay.bin"), 3 * kMiB);
}

}  // namespace
