// Copying, moving, renaming and deleting files with their retries and pauses, against peer processes that
// hold the files.
#include <gtest/gtest.h>

#include "base/files/operations/file_operations.h"
#include "base/files/tests/files_fixture.h"
#include "framework/exceptions/exceptions.h"
#include "platform/files/file_operations.h"

namespace plx::files {
namespace {

using testing::files_test;
using testing::machine_ms;

class FileOperations : public files_test {};
class FileRetryPauses : public testing::files_real_time_test {};

TEST(Attributes, NormalisationKeepsOnlyTheHarmlessBits) {
  EXPECT_EQ(normalize_attributes(FILE_ATTRIBUTE_READONLY), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(normalize_attributes(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ENCRYPTED),
            FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(normalize_attributes(0xFFFFFFFF), 0x3126u);
  EXPECT_EQ(normalize_attributes(FILE_ATTRIBUTE_NORMAL), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileOperations, CopyOverAReadOnlyDestinationClearsItsAttribute) {
  const std::wstring source = put("a.txt", "new"), target = put("b.txt", "old");
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(copy_file(source, target, true, 1));
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(GetFileAttributesW(target.c_str()), FILE_ATTRIBUTE_ARCHIVE);  // the copy's read-only went too
}

TEST_F(FileRetryPauses, CopyWithoutOverwriteFailsEveryAttemptWithShortPauses) {
  const std::wstring source = put("a.txt", "new"), target = put("b.txt", "old");
  EXPECT_FALSE(copy_file(source, target, false, 1));  // the machine's first file operations take longer
  bool copied = true;
  const ULONGLONG took = machine_ms([&] { copied = copy_file(source, target, false, 3); });
  EXPECT_FALSE(copied);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_GE(took, 40u);  // two pauses of 20 ms
  EXPECT_LT(took, 400u);
  EXPECT_EQ(read(target), "old");
}

TEST_F(FileRetryPauses, CopyOntoAFileAnotherProcessHoldsRetriesWithLongPauses) {
  const std::wstring source = put("a.txt", "new"), target = put("held.txt", "old");
  {
    auto peer = testing::hold_exclusively(target);
    bool copied = true;
    const ULONGLONG took = machine_ms([&] { copied = copy_file(source, target, true, 3); });
    EXPECT_FALSE(copied);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_GE(took, 400u);  // two pauses of 200 ms
    EXPECT_LT(took, 4000u);
  }
  EXPECT_TRUE(copy_file(source, target, true, 3));
  EXPECT_EQ(read(target), "new");
}

TEST_F(FileOperations, MoveAcrossVolumesAndOverExistingFiles) {
  const std::wstring source = put("m.txt", "moved");
  ASSERT_TRUE(CreateDirectoryW(L"D:\\Data", nullptr));
  ASSERT_TRUE(move_file(source, L"D:\\Data\\m.txt", false, 1));
  EXPECT_EQ(read(L"D:\\Data\\m.txt"), "moved");
  EXPECT_EQ(GetFileAttributesW(source.c_str()), INVALID_FILE_ATTRIBUTES);

  const std::wstring other = put("o.txt", "other");
  ASSERT_TRUE(SetFileAttributesW(L"D:\\Data\\m.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(move_file(other, L"D:\\Data\\m.txt", false, 2));
  EXPECT_TRUE(move_file(other, L"D:\\Data\\m.txt", true, 2));
  EXPECT_EQ(read(L"D:\\Data\\m.txt"), "other");
  EXPECT_EQ(GetFileAttributesW(L"D:\\Data\\m.txt"), FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(FileOperations, RenameThroughAnOpenHandle) {
  const std::wstring path = put("r.txt", "r");
  put("taken.txt", "t");
  HANDLE h = CreateFileW(path.c_str(), DELETE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const std::wstring taken = work("taken.txt"), renamed = work("renamed.txt");
  EXPECT_FALSE(rename_by_handle(h, taken.c_str(), taken.size()));  // never replaces
  EXPECT_TRUE(rename_by_handle(h, renamed.c_str(), renamed.size()));
  CloseHandle(h);
  EXPECT_EQ(read(renamed), "r");
  EXPECT_EQ(read(taken), "t");
  for (auto call : {+[] { rename_by_handle(INVALID_HANDLE_VALUE, L"x", 1); }, +[] { rename_by_handle(nullptr, L"x", 1); },
                    +[] { rename_by_handle(reinterpret_cast<HANDLE>(8), L"", 0); }}) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), static_cast<int>(ERROR_INVALID_PARAMETER));
    }
  }
}

TEST_F(FileOperations, DeleteRefusesDirectoriesAndMissingPaths) {
  ASSERT_TRUE(CreateDirectoryW(work("dir").c_str(), nullptr));
  const std::wstring read_only = put("ro.txt");
  ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(delete_file(work("dir"), 3));
  EXPECT_FALSE(delete_file(work("missing.txt"), 3));
  EXPECT_FALSE(delete_file(read_only, 0));
  EXPECT_TRUE(delete_file(read_only, 1));
  EXPECT_EQ(GetFileAttributesW(read_only.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileRetryPauses, DeleteOfAHeldFileRetriesUntilTheLastAttempt) {
  const std::wstring path = put("held.txt");
  auto peer = testing::hold_exclusively(path);
  bool deleted = true;
  const ULONGLONG took = machine_ms([&] { deleted = delete_file(path, 3); });
  EXPECT_FALSE(deleted);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_GE(took, 400u);
  EXPECT_LT(took, 4000u);
  peer->release();
  EXPECT_TRUE(delete_file(path, 1));
}

TEST_F(FileOperations, TheGuardDeletesUnlessDismissed) {
  const std::wstring kept = put("kept.tmp"), gone = put("gone.tmp");
  {
    delete_file_guard a(gone);
    delete_file_guard b(kept);
    b.dismiss();
    delete_file_guard empty;
  }
  EXPECT_EQ(GetFileAttributesW(gone.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(kept.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace plx::files
