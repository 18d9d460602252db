/*
 * Exercises what Windows attaches to an open handle: byte-range locks, pending deletion,
 * information classes, renames and file times. Several tests open one path twice, because locks
 * and access rights belong to the handle rather than to the file, and what one handle holds shows
 * in what the other is refused. Lock attempts on contested ranges ask to fail immediately, since a
 * waiting call would hang the test. The order of closes matters throughout, as a close releases
 * locks and carries out pending deletes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "tests/support/machine_fixture.h"

namespace {

class FileHandles : public plx::testing::machine_test {
 protected:
  // OPEN_ALWAYS creates the file on the first call and opens it on later ones, so two calls give
  // two independent handles on one file. The default sharing lets them coexist, and the DELETE
  // right is what renaming or deleting by handle needs.
  HANDLE open_rw(const wchar_t* path, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE) {
    return CreateFileW(path, access, share, nullptr, OPEN_ALWAYS, 0, nullptr);
  }
};

// LockFileEx and UnlockFileEx take the start of the range from this structure. The rest stays
// zero, including the high half of the offset.
OVERLAPPED at(DWORD offset) {
  OVERLAPPED ov{};
  ov.u.s.Offset = offset;
  return ov;
}

TEST_F(FileHandles, LocksBetweenHandles) {
  HANDLE a = open_rw(L"C:\\lock.bin");
  HANDLE b = open_rw(L"C:\\lock.bin");
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  DWORD n;
  ASSERT_TRUE(WriteFile(a, "0123456789", 10, &n, nullptr));

  // Four bytes from offset 2: the exclusive range is bytes 2 to 5.
  OVERLAPPED ov = at(2);
  ASSERT_TRUE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 4, 0, &ov));
  struct row {
    DWORD offset, length, flags;
    bool ok;
  };
  // Measured against bytes 2 to 5: 0+2 ends at byte 1 and passes, 5+1 hits the last locked byte,
  // 0+3 reaches byte 2, and 6+4 starts just after the range. The locks b wins here are not
  // released, so it keeps 0 to 1 and 6 to 9, which the later steps on 2 to 5 do not touch.
  const row rows[] = {
      {0, 2, LOCKFILE_EXCLUSIVE_LOCK, true},   // touching, not overlapping
      {5, 1, 0, false},                        // inside the exclusive range
      {0, 3, 0, false},                        // overlapping its start
      {6, 4, LOCKFILE_EXCLUSIVE_LOCK, true},
      {3, 0, LOCKFILE_EXCLUSIVE_LOCK, true},   // zero bytes lock nothing
  };
  for (const auto& r : rows) {
    OVERLAPPED o = at(r.offset);
    EXPECT_EQ(LockFileEx(b, r.flags | LOCKFILE_FAIL_IMMEDIATELY, 0, r.length, 0, &o), r.ok ? TRUE : FALSE)
        << r.offset << "+" << r.length;
    if (!r.ok) {
      EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    }
  }
  // Locks are mandatory for other handles' I/O.
  char buf[4];
  // Two bytes from offset 3 lie wholly inside the range that a has locked.
  SetFilePointer(b, 3, nullptr, FILE_BEGIN);
  EXPECT_FALSE(ReadFile(b, buf, 2, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  SetFilePointer(a, 3, nullptr, FILE_BEGIN);
  EXPECT_TRUE(ReadFile(a, buf, 2, &n, nullptr));  // the holder itself reads freely

  // The same handle cannot take an exclusive lock over its own.
  ov = at(3);
  EXPECT_FALSE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);

  // Unlocking needs the exact range.
  ov = at(2);
  // Two bytes at offset 2 are only part of the four locked, and a lock cannot be released
  // piecemeal. The refused call leaves it whole, so the full-range unlock below still works.
  EXPECT_FALSE(UnlockFileEx(a, 0, 2, 0, &ov));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_TRUE(UnlockFileEx(a, 0, 4, 0, &ov));
  EXPECT_FALSE(UnlockFileEx(a, 0, 4, 0, &ov));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  // LockFile takes low and high halves of offset and length, so 2, 0, 4, 0 is again bytes 2 to 5.
  // It succeeds because a has released them.
  EXPECT_TRUE(LockFile(b, 2, 0, 4, 0));
  EXPECT_TRUE(UnlockFile(b, 2, 0, 4, 0));

  // Closing a handle drops its locks.
  EXPECT_TRUE(LockFile(a, 100, 0, 10, 0));
  CloseHandle(a);
  // Bytes 100 to 109 were exclusively held by a until its close. They lie beyond the ten bytes of
  // data, which a lock may do.
  EXPECT_TRUE(LockFile(b, 100, 0, 10, 0));
  CloseHandle(b);
}

// Eight threads race for the same 16 bytes through one handle. A lock belongs to the handle and
// not to the thread, so the losers are refused just as a second request by one thread would be,
// and exactly one grant per round is expected.
TEST_F(FileHandles, ThreadsOfOneHandleGetAnExclusiveRangeOnce) {
  // A handle that writes, then one that only reads (its first exclusive lock is raced for too).
  for (DWORD access : {GENERIC_READ | GENERIC_WRITE, GENERIC_READ}) {
    SCOPED_TRACE(access);
    // Share mode 0 keeps other handles out, so the race is among the threads alone. On the second
    // pass the file left by the first is opened again.
    HANDLE h = CreateFileW(L"C:\\race.bin", access, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    constexpr int k_threads = 8;
    for (int round = 0; round < 100; ++round) {
      std::atomic<int> granted{0};
      std::atomic<bool> go{false};
      std::vector<std::thread> threads;
      for (int t = 0; t < k_threads; ++t) {
        // Each thread spins until go is set, so the lock calls fall close together instead of
        // following the order of thread creation. The lambda captures the round's locals by
        // reference, which holds only because every thread is joined before the round ends.
        threads.emplace_back([&] {
          while (!go.load()) std::this_thread::yield();
          OVERLAPPED o{};
          if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 16, 0, &o)) ++granted;
        });
      }
      go = true;
      for (auto& t : threads) t.join();
      ASSERT_EQ(granted.load(), 1) << "round " << round;
      OVERLAPPED o{};
      // The main thread can release what a worker locked, since the handle is the owner. Without
      // this the next round would count no grant at all.
      ASSERT_TRUE(UnlockFileEx(h, 0, 16, 0, &o));
    }
    CloseHandle(h);
  }
}

// A handle with read access alone takes exclusive locks as Windows lets it: they exclude every other handle's
// locks and I/O, not its own reads or its own shared locks elsewhere, and go at the unlock or the close.
TEST_F(FileHandles, AHandleThatOnlyReadsLocksExclusively) {
  HANDLE writer = open_rw(L"C:\\read-lock.bin");
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD n;
  ASSERT_TRUE(WriteFile(writer, "0123456789abcdef", 16, &n, nullptr));
  HANDLE reader = CreateFileW(L"C:\\read-lock.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Probes a range and releases it again on success, so one probe does not affect the next. It
  // returns the Windows error, or ERROR_SUCCESS when the lock was granted.
  const auto try_lock = [](HANDLE h, DWORD offset, DWORD length, DWORD flags) {
    OVERLAPPED o = at(offset);
    const BOOL ok = LockFileEx(h, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &o);
    if (!ok) return GetLastError();
    EXPECT_TRUE(UnlockFileEx(h, 0, length, 0, &o));
    return static_cast<DWORD>(ERROR_SUCCESS);
  };
  // Returns the bytes read, or "error" and the code, so one comparison covers both outcomes. The
  // length must not exceed the 16 bytes of the buffer.
  const auto read_at = [](HANDLE h, DWORD offset, DWORD length) {
    char buf[16];
    DWORD got = 0;
    SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    return ReadFile(h, buf, length, &got, nullptr) ? std::string(buf, got) : "error " + std::to_string(GetLastError());
  };

  // The reader ends up with bytes 2 to 5 exclusive and 10 to 13 shared. Bytes 6 to 9 between them
  // stay free.
  OVERLAPPED exclusive = at(2);
  ASSERT_TRUE(LockFileEx(reader, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 4, 0, &exclusive));
  OVERLAPPED shared = at(10);
  ASSERT_TRUE(LockFileEx(reader, LOCKFILE_FAIL_IMMEDIATELY, 0, 4, 0, &shared));

  EXPECT_EQ(try_lock(writer, 3, 1, 0), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(try_lock(writer, 10, 2, 0), ERROR_SUCCESS);  // shared locks share
  EXPECT_EQ(try_lock(writer, 11, 1, LOCKFILE_EXCLUSIVE_LOCK), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(try_lock(writer, 6, 4, LOCKFILE_EXCLUSIVE_LOCK), ERROR_SUCCESS);  // the bytes between
  EXPECT_EQ(read_at(writer, 3, 2), "error " + std::to_string(ERROR_LOCK_VIOLATION));
  // Offset 5 is the last byte of the exclusive range, so even a one-byte write is refused.
  SetFilePointer(writer, 5, nullptr, FILE_BEGIN);
  EXPECT_FALSE(WriteFile(writer, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(read_at(reader, 0, 16), "0123456789abcdef");  // the holder reads through its own locks
  // A second exclusive lock is refused even to the handle that owns the first, whereas the next
  // probe, 12 to 15, may overlap its shared lock.
  EXPECT_EQ(try_lock(reader, 5, 1, LOCKFILE_EXCLUSIVE_LOCK), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(try_lock(reader, 12, 4, 0), ERROR_SUCCESS);  // over its own shared lock

  // The unlock frees the exclusive range and leaves the shared one.
  ASSERT_TRUE(UnlockFileEx(reader, 0, 4, 0, &exclusive));
  EXPECT_EQ(try_lock(writer, 2, 4, LOCKFILE_EXCLUSIVE_LOCK), ERROR_SUCCESS);
  // Besides showing that reads work again, "2345" shows that the refused write of x at offset 5
  // changed nothing.
  EXPECT_EQ(read_at(writer, 2, 4), "2345");
  EXPECT_EQ(try_lock(writer, 10, 4, LOCKFILE_EXCLUSIVE_LOCK), ERROR_LOCK_VIOLATION);

  // The close frees what the handle still holds.
  ASSERT_TRUE(LockFileEx(reader, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 4, 0, &exclusive));
  EXPECT_EQ(try_lock(writer, 2, 1, 0), ERROR_LOCK_VIOLATION);
  CloseHandle(reader);
  // The probe spans all 16 bytes, so it succeeds only if the close released both the exclusive and
  // the shared range.
  EXPECT_EQ(try_lock(writer, 0, 16, LOCKFILE_EXCLUSIVE_LOCK), ERROR_SUCCESS);
  CloseHandle(writer);
}

TEST_F(FileHandles, DeleteOnCloseWaitsForTheLastHandle) {
  constexpr DWORD k_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE marked = CreateFileW(L"C:\\temp.bin", GENERIC_WRITE, k_all, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(marked, INVALID_HANDLE_VALUE);
  // This open has to share deletion, because the first handle was opened to delete the file on
  // close.
  HANDLE other = CreateFileW(L"C:\\temp.bin", GENERIC_READ, k_all, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(marked);
  // The name stays while another handle is open; the file is delete-pending, so new opens are refused.
  EXPECT_NE(GetFileAttributesW(L"C:\\temp.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(CreateFileW(L"C:\\temp.bin", GENERIC_READ, k_all, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(other);
  EXPECT_EQ(GetFileAttributesW(L"C:\\temp.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileHandles, SharedLocksAdmitReadersOnly) {
  HANDLE a = open_rw(L"C:\\shared.bin");
  HANDLE b = open_rw(L"C:\\shared.bin");
  DWORD n;
  ASSERT_TRUE(WriteFile(a, "abcdef", 6, &n, nullptr));
  OVERLAPPED ov = at(0);
  ASSERT_TRUE(LockFileEx(a, LOCKFILE_FAIL_IMMEDIATELY, 0, 6, 0, &ov));
  ASSERT_TRUE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 6, 0, &ov));
  CloseHandle(b);
  // The reopened b starts without locks: its own shared lock went with the old handle. What
  // refuses it below is the shared lock of a alone.
  b = open_rw(L"C:\\shared.bin");
  EXPECT_FALSE(LockFileEx(b, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  char c;
  EXPECT_TRUE(ReadFile(b, &c, 1, &n, nullptr));
  // The read moved b to offset 1, which is still within the locked bytes 0 to 5.
  EXPECT_FALSE(WriteFile(b, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(LockFileEx(b, 0, 1, 1, 0, &ov));  // reserved must be zero
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(FileHandles, InformationClasses) {
  HANDLE h = open_rw(L"C:\\info.txt");
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "12345", 5, &n, nullptr));
  FILE_STANDARD_INFO s{};
  ASSERT_TRUE(GetFileInformationByHandleEx(h, FileStandardInfo, &s, sizeof(s)));
  EXPECT_EQ(s.EndOfFile.QuadPart, 5);
  EXPECT_EQ(s.NumberOfLinks, 1u);
  EXPECT_FALSE(s.Directory);
  // One byte less than the structure is refused outright; a fixed-size class is not filled in
  // part.
  EXPECT_FALSE(GetFileInformationByHandleEx(h, FileStandardInfo, &s, sizeof(s) - 1));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);

  FILE_BASIC_INFO b{};
  ASSERT_TRUE(GetFileInformationByHandleEx(h, FileBasicInfo, &b, sizeof(b)));
  EXPECT_EQ(b.FileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  // A time left at zero in this structure means "do not change", so only the creation and write
  // times are set. Their values differ, so a mix-up between the two would show.
  FILE_BASIC_INFO set{};
  set.CreationTime.QuadPart = 130000000000000000LL;
  set.LastWriteTime.QuadPart = 131000000000000000LL;
  set.FileAttributes = FILE_ATTRIBUTE_HIDDEN;
  ASSERT_TRUE(SetFileInformationByHandle(h, FileBasicInfo, &set, sizeof(set)));
  FILETIME c, w;
  ASSERT_TRUE(GetFileTime(h, &c, nullptr, &w));
  EXPECT_EQ((static_cast<std::uint64_t>(c.dwHighDateTime) << 32) | c.dwLowDateTime, 130000000000000000ULL);
  EXPECT_EQ((static_cast<std::uint64_t>(w.dwHighDateTime) << 32) | w.dwLowDateTime, 131000000000000000ULL);
  BY_HANDLE_FILE_INFORMATION info{};
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  // Attributes are replaced, not merged: the archive bit seen before is gone.
  EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(info.nFileSizeLow, 5u);

  // FILE_NAME_INFO ends in a one-character array, so the name needs extra room behind it. The
  // alignment is required because raw bytes are used as the structure.
  alignas(FILE_NAME_INFO) unsigned char name_buf[sizeof(FILE_NAME_INFO) + 64 * sizeof(wchar_t)];
  auto* name = reinterpret_cast<FILE_NAME_INFO*>(name_buf);
  ASSERT_TRUE(GetFileInformationByHandleEx(h, FileNameInfo, name, sizeof(name_buf)));
  // The length counts bytes and the name has no promised terminator, hence the division. The name
  // starts at the root, without the drive.
  EXPECT_EQ(std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t)), L"\\info.txt");
  // The buffer holds the header but fewer than the nine characters of \info.txt, which is a
  // different error from a buffer too small for the structure.
  EXPECT_FALSE(GetFileInformationByHandleEx(h, FileNameInfo, name, sizeof(FILE_NAME_INFO) + sizeof(wchar_t)));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);

  wchar_t path[64];
  EXPECT_EQ(GetFinalPathNameByHandleW(h, path, 64, 0), 15u);
  EXPECT_STREQ(path, L"\\\\?\\C:\\info.txt");
  EXPECT_EQ(GetFinalPathNameByHandleW(h, path, 5, 0), 16u);  // size needed, terminator included
  EXPECT_EQ(GetFinalPathNameByHandleW(h, path, 64, VOLUME_NAME_NONE), 9u);
  EXPECT_STREQ(path, L"\\info.txt");
  CloseHandle(h);
}

TEST_F(FileHandles, RenameAndDeleteByHandle) {
  std::filesystem::create_directories(machine().host_c("d"));
  HANDLE h = open_rw(L"C:\\d\\first.txt");
  const std::wstring target = L"C:\\d\\second.txt";
  // Zeroing the buffer also leaves the replace flag off and the root handle null, so the target is
  // a full path and an existing file would not be overwritten.
  alignas(FILE_RENAME_INFO) unsigned char buf[sizeof(FILE_RENAME_INFO) + 64 * sizeof(wchar_t)] = {};
  auto* r = reinterpret_cast<FILE_RENAME_INFO*>(buf);
  r->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), r->FileName);
  ASSERT_TRUE(SetFileInformationByHandle(h, FileRenameInfo, r, sizeof(buf)));
  EXPECT_TRUE(std::filesystem::exists(machine().host_c("d/second.txt")));
  wchar_t path[64];
  // The handle follows the file, so asking it for its path gives the new name.
  GetFinalPathNameByHandleW(h, path, 64, VOLUME_NAME_NONE);
  EXPECT_STREQ(path, L"\\d\\second.txt");

  // Setting the flag only marks the file; the name goes when the last handle closes, as the check
  // after CloseHandle confirms.
  FILE_DISPOSITION_INFO del{TRUE};
  ASSERT_TRUE(SetFileInformationByHandle(h, FileDispositionInfo, &del, sizeof(del)));
  // While the delete is pending, nobody opens the file.
  EXPECT_EQ(CreateFileW(L"C:\\d\\second.txt", GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("d/second.txt")));

  // Without delete access neither works; a folder with content cannot be marked.
  h = CreateFileW(L"C:\\d\\third.txt", GENERIC_WRITE, 7, nullptr, CREATE_NEW, 0, nullptr);
  EXPECT_FALSE(SetFileInformationByHandle(h, FileDispositionInfo, &del, sizeof(del)));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The buffer still names second.txt, which no longer exists, so the refusal comes from the
  // missing DELETE right and not from a name collision.
  EXPECT_FALSE(SetFileInformationByHandle(h, FileRenameInfo, r, sizeof(buf)));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
  // Backup semantics are needed to open a folder at all, and 7 is read, write and delete sharing
  // together. The folder still holds third.txt, which is why it cannot be marked.
  h = CreateFileW(L"C:\\d", DELETE, 7, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(SetFileInformationByHandle(h, FileDispositionInfo, &del, sizeof(del)));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  CloseHandle(h);
}

// File times are signed on Windows: negative ones other than -1 and -2 are refused, and the file keeps its time.
TEST_F(FileHandles, FileTimesWithTheTopBitSet) {
  HANDLE h = open_rw(L"C:\\times.txt");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Each pair is low half, then high half. As signed 64-bit numbers they are the smallest value,
  // the one after it, and -3, the nearest negative value that is not one of the two special ones.
  const FILETIME cases[] = {{0u, 0x80000000u}, {1u, 0x80000000u}, {0xFFFFFFFDu, 0xFFFFFFFFu}};
  for (const FILETIME& t : cases) {
    FILETIME before{}, after{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &before));
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &t));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &after));
    EXPECT_EQ(before.dwLowDateTime, after.dwLowDateTime);
    EXPECT_EQ(before.dwHighDateTime, after.dwHighDateTime);
  }
  CloseHandle(h);
}

}  // namespace
