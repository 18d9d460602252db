// The record store's file primitives: the locked input stream over a stored record file and the whole-file
// helpers of the facts beside the records.
#include "telemetry/records/store/record_files.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::serialization::in_file_stream;
using namespace plx::tolbin_client;
using Bytes = std::vector<std::uint8_t>;

class RecordFiles : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Store", nullptr));
  }
  static void put(const std::wstring& path, const Bytes& bytes) {
    plx::files::set_file_content(path, bytes.data(), bytes.size(), plx::files::content_create_always);
  }
  static bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  // Whether another handle gets an exclusive lock on the whole file at once.
  static bool exclusive_lock_free(const std::wstring& path) {
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    const bool got = LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0xFFFFFFFF, 0, &at);
    if (got) UnlockFileEx(other, 0, 0xFFFFFFFF, 0, &at);
    CloseHandle(other);
    return got;
  }
  template <class F>
  static std::string failure_of(F&& f) {
    try {
      f();
    } catch (const plx::exceptions::error& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(RecordFiles, TheStreamReadsExactlyWhatIsThereUnderASharedLock) {
  const std::wstring path = L"C:\\Store\\record";
  put(path, {1, 2, 3, 4, 5});
  in_file_stream stream;
  stream.Open(path);
  EXPECT_EQ(stream.Size(), 5u);
  EXPECT_FALSE(exclusive_lock_free(path));

  std::uint8_t got[4] = {};
  stream.Read(nullptr, 10);
  stream.Read(got, 0);
  EXPECT_EQ(stream.Remaining(), 5u);
  stream.Read(got, 3);
  EXPECT_EQ((Bytes{got, got + 3}), (Bytes{1, 2, 3}));
  EXPECT_EQ(stream.Remaining(), 2u);
  EXPECT_EQ(failure_of([&] { stream.Read(got, 4); }), "Cannot read data from 'C:\\Store\\record' file");

  // A second Open releases the first file.
  const std::wstring other = L"C:\\Store\\other";
  put(other, {});
  stream.Open(other);
  EXPECT_TRUE(exclusive_lock_free(path));
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_EQ(failure_of([&] { stream.Read(got, 1); }), "Cannot read data from 'C:\\Store\\other' file");
  stream.Close();
  EXPECT_TRUE(exclusive_lock_free(other));
}

TEST_F(RecordFiles, AMissingFileIsNeverCreatedAndADetachedStreamRefusesToRead) {
  const std::wstring path = L"C:\\Store\\gone";
  in_file_stream stream;
  std::uint8_t byte = 0;
  EXPECT_EQ(failure_of([&] { stream.Read(&byte, 1); }), "No file was attached to SimpleFileOutputStream object");
  EXPECT_EQ(failure_of([&] { stream.Remaining(); }), "No file was attached to SimpleFileOutputStream object");
  EXPECT_EQ(failure_of([&] { stream.Open(path); }), "Cannot open 'C:\\Store\\gone' file for reading.");
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(failure_of([&] { stream.Read(&byte, 1); }), "No file was attached to SimpleFileOutputStream object");
}

TEST_F(RecordFiles, TheStreamWaitsWhileAWriterHoldsTheFileLocked) {
  const std::wstring path = L"C:\\Store\\locked";
  put(path, {7});
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(LockFileEx(writer, LOCKFILE_EXCLUSIVE_LOCK, 0, 0xFFFFFFFF, 0, &at));
  std::atomic<bool> opened{false};
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread reader([&] {
    in_file_stream stream;
    SetEvent(go);
    stream.Open(path);
    opened = true;
    std::uint8_t b = 0;
    stream.Read(&b, 1);
    EXPECT_EQ(b, 7);
  });
  WaitForSingleObject(go, INFINITE);
  // The reader cannot have passed the lock: it is released only below.
  EXPECT_FALSE(opened.load());
  UnlockFileEx(writer, 0, 0xFFFFFFFF, 0, &at);
  reader.join();
  EXPECT_TRUE(opened.load());
  CloseHandle(writer);
  CloseHandle(go);
}

TEST_F(RecordFiles, WholeFilesAreWrittenAndReadInOnePiece) {
  EXPECT_TRUE(ReadWholeFile(L"C:\\Store", L"missing").empty());
  put(L"C:\\Store\\empty", {});
  EXPECT_TRUE(ReadWholeFile(L"C:\\Store", L"empty").empty());

  // The folder is made (one level) and an existing file replaced whole.
  EXPECT_TRUE(WriteWholeFile(L"C:\\Store\\Dumps", L"facts", {1, 2, 3, 4}));
  EXPECT_TRUE(WriteWholeFile(L"C:\\Store\\Dumps", L"facts", {9, 8}));
  EXPECT_EQ(ReadWholeFile(L"C:\\Store\\Dumps", L"facts"), (Bytes{9, 8}));
  EXPECT_FALSE(WriteWholeFile(L"C:\\Store\\No\\Deeper", L"facts", {1}));
  EXPECT_FALSE(exists(L"C:\\Store\\No"));
}

TEST_F(RecordFiles, FoldersAreMadeOneLevelAtATime) {
  EXPECT_TRUE(CreateFolder(L"C:\\Store", L"Sub"));
  EXPECT_TRUE(CreateFolder(L"C:\\Store", L"Sub"));
  EXPECT_TRUE(CreateFolder(L"C:\\Store", L""));
  EXPECT_TRUE(exists(L"C:\\Store\\Sub"));
  EXPECT_FALSE(CreateFolder(L"C:\\Store\\A\\B", L"C"));
  EXPECT_FALSE(exists(L"C:\\Store\\A"));
}

}  // namespace
