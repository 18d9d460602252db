// Whole-file writes (replaced atomically, under a lock across processes) and opening files that another
// process holds for a moment.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/files/directories/directories.h"
#include "base/files/directories/directory_enum.h"
#include "base/files/operations/file_content.h"
#include "base/files/tests/files_fixture.h"
#include "framework/exceptions/exceptions.h"
#include "platform/memory/memory.h"

namespace plx::files {
namespace {

using testing::files_test;
using testing::machine_ms;

// Exercises the whole-file writers, the write through an open handle and the open that retries on
// a sharing violation. code_of turns a thrown exceptions::error into its code and gives 0x7FFFFFFF
// when nothing was thrown; other exception types pass through and fail the test. Most cases then
// read the file back to see which content won, and several count the folder's entries to detect
// leftover temporary files. Peer processes from the fixture hold or lock a file while the test or
// a second thread tries to write it.
int code_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const exceptions::error& e) {
    return e.code();
  }
  return 0x7FFFFFFF;
}

class FileContent : public files_test {
 protected:
  // What the folder holds besides `expected` entries: leftovers of temporary files.
  std::size_t entries_in(const std::wstring& folder) {
    // The listing is not recursive but does include directories, so a stray subfolder would raise
    // the count just as a stray file would.
    std::vector<std::wstring> out;
    enum_directory(folder, out, L"*", false, false);
    return out.size();
  }
};

TEST_F(FileContent, WritesWholeFilesAndCreatesTheirFolders) {
  const std::wstring path = work("new/deeper/settings.ini");
  // The length is passed separately and excludes the terminator: "first version" is 13 bytes.
  set_file_content(path, "first version", 13, content_create_new);
  EXPECT_EQ(read(path), "first version");
  set_file_content(path, "short", 5, content_open_existing);  // no tail of the longer content is left
  EXPECT_EQ(read(path), "short");
  set_file_content(path, "", 0, content_create_always);
  EXPECT_EQ(read(path), "");
  EXPECT_EQ(entries_in(work("new/deeper")), 1u);
}

TEST_F(FileContent, DispositionsAreHonoured) {
  const std::wstring existing = put("e.txt", "old");
  EXPECT_EQ(code_of([&] { set_file_content(existing, "new", 3, content_create_new); }), static_cast<int>(ERROR_FILE_EXISTS));
  // The refused create_new must leave the existing content in place, which the later cases on this
  // file rely on.
  EXPECT_EQ(read(existing), "old");
  EXPECT_EQ(code_of([&] { set_file_content(work("missing.txt"), "x", 1, content_open_existing); }),
            static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(code_of([&] { set_file_content(work("missing.txt"), "x", 1, content_truncate_existing); }),
            static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(file_exists(work("missing.txt")));
  set_file_content(work("always.txt"), "a", 1, content_open_always);
  EXPECT_EQ(read(work("always.txt")), "a");
  // The file exists here, so the expected error can only concern the disposition value 9, not a
  // missing path.
  EXPECT_EQ(code_of([&] { set_file_content(existing, "x", 1, 9); }), static_cast<int>(ERROR_INVALID_PARAMETER));
}

TEST_F(FileContent, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const std::wstring path = put("kept/config.ini", "old content");
  // The read-only attribute makes the replacement fail with access denied; the entry count of 1
  // then shows that the failed attempt removed whatever it had written beside the file.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(code_of([&] { set_file_content(path, "new", 3, content_create_always); }), static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read(path), "old content");
  EXPECT_EQ(entries_in(work("kept")), 1u);
  try {
    // Windows does not allow '|' in a file name. The path is written out in full because the
    // message is compared with it character by character.
    set_file_content(L"C:\\Work\\kept\\bad|name.ini", "x", 1, content_create_always);
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_INVALID_NAME));
    EXPECT_STREQ(e.what(), "set_file_content 'C:\\Work\\kept\\bad|name.ini'");
  }
}

TEST_F(FileContent, AReaderOfTheOldFileKeepsSeeingItWhole) {
  const std::wstring path = put("r.txt", "old content");
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The open file cannot be replaced: the writer waits for the reader to finish.
  std::thread writer([&] { set_file_content(path, "replacement", 11, content_create_always); });
  // Gives the writer time to start and meet the open handle. The pause is in machine time, about
  // 50 real milliseconds at the fixture's scale of 10.
  Sleep(500);
  char buffer[32] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(reader, buffer, sizeof(buffer), &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "old content");
  // The handle must be closed before the join. Joining first would wait for a writer that is
  // itself waiting for this handle, and an error thrown after its time-out would escape the thread
  // and end the process.
  CloseHandle(reader);
  writer.join();
  EXPECT_EQ(read(path), "replacement");
}

TEST_F(FileContent, AFileHeldTooLongIsNotReplaced) {
  const std::wstring path = put("held/c.ini", "old");
  auto peer = testing::hold_exclusively(path);
  const ULONGLONG took = machine_ms([&] {
    EXPECT_EQ(code_of([&] { set_file_content(path, "new", 3, content_create_always); }), static_cast<int>(ERROR_ACCESS_DENIED));
  });
  // Measured on the machine's clock: the writer has to keep trying for at least five seconds
  // before it reports access denied.
  EXPECT_GE(took, 5000u);
  // The peer shares nothing, so read could not open the file until the release and would return
  // "<missing>".
  peer->release();
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(entries_in(work("held")), 1u);
}

TEST_F(FileContent, LockedWritesWaitForTheOtherProcessesLock) {
  const std::wstring path = work("locked/state.ini");
  // 0x7FFFFFFF means that no error was thrown: with override off, the first write succeeds because
  // the file does not exist yet. The second one below meets the file and is refused.
  EXPECT_EQ(code_of([&] { set_file_content_with_lock(path, "a", 1, false); }), 0x7FFFFFFF);  // folders created
  EXPECT_EQ(read(path), "a");
  try {
    set_file_content_with_lock(path, "b", 1, false);
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_FILE_EXISTS));
    EXPECT_STREQ(e.what(), "set_file_content_with_lock file already exists, and override not allowed "
                           "'C:\\Work\\locked\\state.ini'");
  }
  auto peer = testing::lock_exclusively(path);
  // Atomic because the writer thread sets it while the test's thread reads it.
  std::atomic<bool> written{false};
  std::thread writer([&] {
    set_file_content_with_lock(path, "from writer", 11, true);
    written = true;
  });
  Sleep(500);  // the writer reaches the peer's lock and waits
  EXPECT_FALSE(written);
  // The release must precede the join, otherwise the writer would wait for the lock and the test
  // for the writer.
  peer->release();
  writer.join();
  EXPECT_EQ(read(path), "from writer");
  EXPECT_EQ(entries_in(work("locked")), 1u);
}

// A replacement made through a temporary file keeps the hidden and system attributes of the file it replaces.
TEST_F(FileContent, WholeFileWritesKeepHiddenAndSystemAttributes) {
  const struct {
    const char* name;
    std::function<void(const std::wstring&)> write;
  } writers[] = {
      {"set_file_content", [](const std::wstring& p) { set_file_content(p, "new", 3, content_create_always); }},
      {"set_file_content_with_lock", [](const std::wstring& p) { set_file_content_with_lock(p, "new", 3, true); }},
  };
  for (const auto& w : writers) {
    // Two writers times three attribute sets give six rounds. The failure messages carry the
    // writer's name and the attribute value to tell the rounds apart.
    for (const DWORD kept : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM),
                             DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)}) {
      const std::wstring path = put("attributes.ini", "old");
      ASSERT_TRUE(SetFileAttributesW(path.c_str(), kept));
      w.write(path);
      EXPECT_EQ(read(path), "new") << w.name;
      const DWORD attributes = GetFileAttributesW(path.c_str());
      EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), kept) << w.name << " " << kept;
      // Returns the file to plain attributes so that the next round's put starts from an ordinary
      // file.
      ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    }
  }
}

// The locked write names the file it could not write; the old content stays.
TEST_F(FileContent, AFailedLockedWriteNamesThePath) {
  const std::wstring path = put("unwritten/state.ini", "old");
  // Bytes the system cannot read: the write fails inside WriteFile.
  void* unreadable = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  ASSERT_NE(unreadable, nullptr);
  try {
    set_file_content_with_lock(path, unreadable, 100, true);
    // ADD_FAILURE records the failure and continues, so the page below is still freed; FAIL would
    // return from the test at once.
    ADD_FAILURE() << "the write succeeded";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(std::string(e.what()), "set_file_content_with_lock write file 'C:\\Work\\unwritten\\state.ini'");
  }
  VirtualFree(unreadable, 0, MEM_RELEASE);
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(entries_in(work("unwritten")), 1u) << "no temporary file is left";
}

TEST_F(FileContent, RewritingAnOpenFileEndsItAtTheNewContent) {
  const std::wstring path = put("w.txt", "a much longer old content");
  // Share mode 0 keeps every other open out, including the one in read, so the handle has to be
  // closed before the content is checked.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The old content is 25 bytes and the new one 3; without ending the file at the new length, 22
  // old bytes would remain behind "new".
  write_file_content(h, "new", 3);
  CloseHandle(h);
  EXPECT_EQ(read(path), "new");
  EXPECT_EQ(code_of([] { write_file_content(INVALID_HANDLE_VALUE, "x", 1); }), static_cast<int>(ERROR_INVALID_HANDLE));
}

// Runs at real clock speed because the first test part has an upper bound. With a 500 ms time-out
// and a 5000 ms limit, 4500 real milliseconds are left for overhead; at a time scale of 10 it
// would be only 450.
class FileSharingRetry : public testing::files_real_time_test {};

TEST_F(FileSharingRetry, WaitsForTheHolderUntilTheTimeOut) {
  const std::wstring path = put("busy.txt", "busy");
  auto peer = testing::hold_exclusively(path);
  int code = 0;
  const ULONGLONG took = machine_ms([&] { code = code_of([&] { OpenFileWithSharingRetry(path, GENERIC_READ, OPEN_EXISTING, 500); }); });
  EXPECT_EQ(code, static_cast<int>(ERROR_SHARING_VIOLATION));
  EXPECT_GE(took, 500u);
  EXPECT_LT(took, 5000u);

  std::thread releaser([&] {
    Sleep(300);
    peer->release();
  });
  HANDLE out = nullptr;
  // The ten-minute time-out is far longer than the 300 ms until the release, so the open must end
  // through the release and not through the time-out.
  HANDLE h = OpenFileWithSharingRetry(path, GENERIC_READ, OPEN_EXISTING, 600000, &out);
  releaser.join();
  // The return value and the out parameter are the same handle, hence the single CloseHandle.
  EXPECT_EQ(h, out);
  CloseHandle(h);
  EXPECT_EQ(code_of([&] { OpenFileWithSharingRetry(work("none.txt"), GENERIC_READ, OPEN_EXISTING, 60000); }),
            static_cast<int>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace plx::files
