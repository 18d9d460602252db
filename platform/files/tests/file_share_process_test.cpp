/*
 * Checks that share modes hold between processes, and that a process's claims on a file end when
 * it closes or dies. A file_holder peer opens the file with a given access and share mode; once
 * its status is "ready", this process tries opens that conflict or fit, then ends the peer and
 * tries again.
 */
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/base/wide.h"
#include "tests/support/file_holder.h"
#include "tests/support/machine_fixture.h"

namespace {

using holder = plx::testing::file_holder;

class FileShareProcess : public plx::testing::machine_test {};

TEST_F(FileShareProcess, ConflictWithAnotherProcessEndsWithIt) {
  holder peer(machine().root(), "C:\\shared.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_EQ(peer.status(), "ready");
  HANDLE reader = CreateFileW(L"C:\\shared.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);  // the peer shares reading and we share its writing
  CloseHandle(reader);
  EXPECT_EQ(CreateFileW(L"C:\\shared.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Deleting needs the other opener to share deletion, and the peer shares reading only.
  EXPECT_FALSE(DeleteFileW(L"C:\\shared.dat"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

  peer.release();
  // A share mode of 0 tolerates no other open, so success shows that nothing of the peer's claim
  // is left.
  HANDLE writer = CreateFileW(L"C:\\shared.dat", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
}

TEST_F(FileShareProcess, KilledHolderNoLongerBlocks) {
  holder peer(machine().root(), "C:\\locked.dat", GENERIC_READ, 0);
  ASSERT_EQ(peer.status(), "ready");
  EXPECT_EQ(CreateFileW(L"C:\\locked.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // The peer gets no chance to close its handle, yet its lock must vanish.
  peer.kill();
  HANDLE h = CreateFileW(L"C:\\locked.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  // And the peer in turn meets our exclusive open.
  holder second(machine().root(), "C:\\locked.dat", GENERIC_READ, FILE_SHARE_READ);
  // 32 is ERROR_SHARING_VIOLATION, reported by the peer as text.
  EXPECT_EQ(second.status(), "error 32");
  CloseHandle(h);
}

}  // namespace
