/*
 * Exercises CreateFileW and the calls that work on its handles, against a C: drive whose files
 * also lie in a host folder. Tests open through the fixture and often set up or inspect the same
 * file from the host side with standard streams, so the expected state does not depend on the
 * calls under test. Sharing claims and files outlast a statement, so handles are closed before the
 * next case reuses a path. Last error is read straight after the call it belongs to, before
 * another call can replace it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

namespace {

class FileOpen : public plx::testing::machine_test {
 protected:
  // The last parameter carries FILE_FLAG_ and FILE_ATTRIBUTE_ bits alike, since CreateFileW takes
  // both in one argument.
  HANDLE open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
  }
  // The stream is a temporary, so it is flushed and closed when the statement ends and the text is
  // on disk before the next open. Existing content is replaced, and binary mode keeps the bytes
  // unchanged.
  void write_host(const std::string& rel, const std::string& text) {
    std::ofstream(machine().host_c(rel), std::ios::binary) << text;
  }
};

// These are share flags, not access rights: they say what an open lets others do, so R beside
// GENERIC_WRITE means this handle writes and others may read.
constexpr DWORD R = FILE_SHARE_READ;
constexpr DWORD W = FILE_SHARE_WRITE;
constexpr DWORD D = FILE_SHARE_DELETE;

// Sharing is checked both ways: the second access must fit the first share, and the first access
// must fit the second share. For a reader sharing R | W followed by a writer sharing W, the first
// test passes, but W does not admit the reader, so the open is refused.
TEST_F(FileOpen, ShareModeMatrix) {
  write_host("share.txt", "x");
  struct row {
    DWORD first_access, first_share, second_access, second_share;
    bool allowed;
  };
  const row rows[] = {
      {GENERIC_READ, R, GENERIC_READ, R, true},
      {GENERIC_READ, R, GENERIC_READ, R | W, true},
      {GENERIC_READ, 0, GENERIC_READ, R | W | D, false},
      {GENERIC_READ, R, GENERIC_WRITE, R | W, false},
      {GENERIC_READ, R | W, GENERIC_WRITE, W, false},  // the new share must allow the existing reader
      {GENERIC_READ, R | W, GENERIC_WRITE, R | W, true},
      {GENERIC_WRITE, R, GENERIC_READ, R, false},     // the new share must allow the existing writer
      {GENERIC_WRITE, R, GENERIC_READ, R | W, true},
      {GENERIC_READ | GENERIC_WRITE, R | W, GENERIC_READ | GENERIC_WRITE, R | W, true},
      {GENERIC_READ, R, DELETE, R | W | D, false},
      {GENERIC_READ, R | D, DELETE, R, true},
      {DELETE, R | W | D, GENERIC_READ, R | W, false},
      {FILE_READ_ATTRIBUTES, 0, GENERIC_READ | GENERIC_WRITE, 0, true},  // no data access: never conflicts
      {GENERIC_READ | GENERIC_WRITE, 0, FILE_READ_ATTRIBUTES, 0, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.first_access << "/" << r.first_share << " then "
                                    << r.second_access << "/" << r.second_share);
    HANDLE a = open(L"C:\\share.txt", r.first_access, r.first_share, OPEN_EXISTING);
    // Fatal, because without the first handle the second open would have nothing to conflict with.
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    // The different case is deliberate: both spellings must lead to the same claim, or the refused
    // rows would succeed.
    HANDLE b = open(L"C:\\SHARE.TXT", r.second_access, r.second_share, OPEN_EXISTING);
    if (r.allowed) {
      EXPECT_NE(b, INVALID_HANDLE_VALUE);
    } else {
      EXPECT_EQ(b, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    // Both handles go before the next row, which opens the same file and would otherwise meet this
    // row's claims.
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    CloseHandle(a);
  }
  // Closing releases the claim.
  HANDLE a = open(L"C:\\share.txt", GENERIC_READ, 0, OPEN_EXISTING);
  CloseHandle(a);
  // Shares nothing, so a claim left by the exclusive reader just closed would refuse it.
  HANDLE b = open(L"C:\\share.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(b);
}

// More files open at once than the share table has buckets: each file's check sees its own opens only, in any
// bucket they share with others, and a close frees exactly its own claim.
TEST_F(FileOpen, ManyOpenFilesKeepTheirOwnClaims) {
  constexpr int k_files = 5000;
  // Returns a temporary string; c_str() of it stays valid until the end of the full expression,
  // which covers the open() call it is passed to.
  const auto name = [](int i) { return L"C:\\many\\f" + std::to_wstring(i) + L".txt"; };
  ASSERT_TRUE(CreateDirectoryW(L"C:\\many", nullptr));
  // INVALID_HANDLE_VALUE marks a slot with no open handle. Despite its name, writers holds the
  // second opens, which also ask for reading but share writing.
  std::vector<HANDLE> readers(k_files), writers(k_files, INVALID_HANDLE_VALUE);
  for (int i = 0; i < k_files; ++i) {
    readers[i] = open(name(i).c_str(), GENERIC_READ, R, CREATE_NEW);
    ASSERT_NE(readers[i], INVALID_HANDLE_VALUE) << i;
  }
  // A second open that shares reading joins its file's chain; a writer is refused by the first open only.
  for (int i = 0; i < k_files; i += 2) {
    writers[i] = open(name(i).c_str(), GENERIC_READ, R | W, OPEN_EXISTING);
    ASSERT_NE(writers[i], INVALID_HANDLE_VALUE) << i;
  }
  // Every third file's first open goes: its second open (if any) stays, and decides alone.
  for (int i = 0; i < k_files; i += 3) {
    // With the steps of 2 and 3, the state depends on i modulo 6: 0 has the second open only, 1
    // and 5 the first only, 2 and 4 both, and 3 none.
    CloseHandle(readers[i]);
    readers[i] = INVALID_HANDLE_VALUE;
  }
  for (int i = 0; i < k_files; ++i) {
    SCOPED_TRACE(testing::Message() << "file " << i);
    const bool first = readers[i] != INVALID_HANDLE_VALUE, second = writers[i] != INVALID_HANDLE_VALUE;
    // Shares reading and writing, so it never objects to the readers itself; the result rests on
    // what the earlier opens share. The first shares R and refuses it, the second shares R | W and
    // lets it in.
    HANDLE w = open(name(i).c_str(), GENERIC_WRITE, R | W, OPEN_EXISTING);
    if (first) {
      EXPECT_EQ(w, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      EXPECT_NE(w, INVALID_HANDLE_VALUE) << "second open held: " << second;
    }
    // Must close before the exclusive open below, which would otherwise conflict with this writer
    // and not with the opens being tested.
    if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
    // An exclusive open conflicts while any open of this file is left.
    HANDLE x = open(name(i).c_str(), GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_EQ(x == INVALID_HANDLE_VALUE, first || second);
    if (x != INVALID_HANDLE_VALUE) CloseHandle(x);
  }
  for (int i = 0; i < k_files; ++i) {
    if (readers[i] != INVALID_HANDLE_VALUE) CloseHandle(readers[i]);
    if (writers[i] != INVALID_HANDLE_VALUE) CloseHandle(writers[i]);
  }
  // Every claim is gone: each file opens exclusively again.
  for (int i = 0; i < k_files; i += 7) {
    // A step of 7 moves i modulo 6 on by one each time, so the sample covers each of the mixed
    // states above.
    HANDLE x = open(name(i).c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_NE(x, INVALID_HANDLE_VALUE) << i;
    if (x != INVALID_HANDLE_VALUE) CloseHandle(x);
  }
}

// Each row starts from a file that is absent or holds "old", then checks the handle, the last
// error and what is left on disk. Failure must leave the file alone: CREATE_NEW on an existing
// file still finds "old" afterwards.
TEST_F(FileOpen, Dispositions) {
  struct row {
    DWORD disposition;
    bool exists;
    bool succeeds;
    DWORD error;           // last error after the call
    const char* content;   // afterwards, when the file exists
  };
  const row rows[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "disposition " << r.disposition << " exists " << r.exists);
    // Clears what the previous row left, so that r.exists alone decides the starting state.
    std::filesystem::remove(machine().host_c("d.txt"));
    if (r.exists) write_host("d.txt", "old");
    // A value no row expects: the ERROR_SUCCESS rows pass only if a successful open resets the
    // last error itself.
    SetLastError(12345);
    HANDLE h = open(L"C:\\d.txt", GENERIC_READ | GENERIC_WRITE, 0, r.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, r.succeeds);
    EXPECT_EQ(GetLastError(), r.error);
    CloseHandle(h);
    // Null content means the file must not exist, while "" means it must exist and be empty.
    if (r.content) {
      std::ifstream in(machine().host_c("d.txt"));
      std::string s((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(s, r.content);
    } else {
      EXPECT_FALSE(std::filesystem::exists(machine().host_c("d.txt")));
    }
  }
}

TEST_F(FileOpen, PathErrorsAndArguments) {
  struct row {
    const wchar_t* path;
    DWORD disposition;
    DWORD error;
  };
  // The path is 303 characters long, over the MAX_PATH limit of 260. Both strings are named
  // variables because the rows keep pointers into them.
  const std::wstring long_name = L"C:\\" + std::wstring(300, L'a');
  const std::wstring long_component = L"\\\\?\\C:\\" + std::wstring(256, L'b');
  // A missing parent folder gives ERROR_PATH_NOT_FOUND, a missing last component
  // ERROR_FILE_NOT_FOUND. Dispositions 0 and 6 lie just outside the valid range, CREATE_NEW (1) to
  // TRUNCATE_EXISTING (5).
  const row rows[] = {
      {L"C:\\missing\\x.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {L"C:\\missing\\x.txt", CREATE_NEW, ERROR_PATH_NOT_FOUND},
      {L"C:\\nothing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {L"C:\\bad<name>.txt", CREATE_NEW, ERROR_INVALID_NAME},
      {L"C:\\a|b", OPEN_EXISTING, ERROR_INVALID_NAME},
      {long_name.c_str(), CREATE_NEW, ERROR_FILENAME_EXCED_RANGE},
      {long_component.c_str(), CREATE_NEW, ERROR_FILENAME_EXCED_RANGE},
      {L"Q:\\x.txt", CREATE_NEW, ERROR_PATH_NOT_FOUND},
      {L"", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {nullptr, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {L"C:\\x.txt", 0, ERROR_INVALID_PARAMETER},
      {L"C:\\x.txt", 6, ERROR_INVALID_PARAMETER},
      {L"C:\\Windows", OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a folder without backup semantics
  };
  for (const auto& r : rows) {
    HANDLE h = open(r.path, GENERIC_READ | GENERIC_WRITE, 0, r.disposition);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    // The null row needs its own text, as a filesystem path cannot be built from a null pointer.
    EXPECT_EQ(GetLastError(), r.error) << (r.path ? std::filesystem::path(r.path).string() : "null")
                                       << " disposition " << r.disposition;
  }
  // A file in the middle of a path is not a folder.
  write_host("plain", "x");
  EXPECT_EQ(open(L"C:\\plain\\x", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // TRUNCATE_EXISTING needs write access.
  EXPECT_EQ(open(L"C:\\plain", GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// One handle's file pointer runs through the first half, so each step depends on where the one
// before left it.
TEST_F(FileOpen, ReadWriteAndPointer) {
  HANDLE h = open(L"C:\\io.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
  // Sixteen bytes were asked for, but only five remain after offset 6; n gives the valid length,
  // as the buffer is not terminated by the read.
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));  // at the end: success with nothing
  EXPECT_EQ(n, 0u);
  // The pointer stands at 11, so moving back 100 would give -89.
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  LARGE_INTEGER d, pos;
  d.QuadPart = -6;
  ASSERT_TRUE(SetFilePointerEx(h, d, &pos, FILE_END));
  // Counted from the end: 11 - 6 = 5. SetEndOfFile then cuts at this position and leaves "hello".
  EXPECT_EQ(pos.QuadPart, 5);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  d.QuadPart = 0;
  // 7 is none of FILE_BEGIN, FILE_CURRENT and FILE_END.
  EXPECT_FALSE(SetFilePointerEx(h, d, &pos, 7));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A sparse write past the end extends with zeros.
  d.QuadPart = 10;
  ASSERT_TRUE(SetFilePointerEx(h, d, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(h, "!", 1, &n, nullptr));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  // One byte at offset 10 makes the size 11; bytes 5 to 9 are the gap.
  EXPECT_EQ(size.QuadPart, 11);
  EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);

  // Access is enforced per handle.
  h = open(L"C:\\io.bin", GENERIC_READ, R, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Changing the length counts as writing, so a read handle is refused here too.
  EXPECT_FALSE(SetEndOfFile(h));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
  h = open(L"C:\\io.bin", GENERIC_WRITE, R, OPEN_EXISTING);
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
}

TEST_F(FileOpen, InvalidHandles) {
  char buf[4];
  DWORD n = 7;
  // Covers null, the failure value of CreateFileW and a number that no open returned.
  for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x1234)}) {
    EXPECT_FALSE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WriteFile(h, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    // INVALID_FILE_SIZE can also be the low half of a real size, so the last error is what
    // confirms the failure.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetFileType(h), FILE_TYPE_UNKNOWN);
  }
  HANDLE h = open(L"C:\\x", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  CloseHandle(h);
  // Nothing is opened after the close, so the old value cannot have been given to a newer handle.
  EXPECT_FALSE(WriteFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Offsets come from the OVERLAPPED structure and not from a file pointer. Calls return TRUE at
// once instead of ERROR_IO_PENDING, and GetOverlappedResult then supplies the byte count, which is
// why the count argument is null.
TEST_F(FileOpen, OverlappedOffsetsCompleteSynchronously) {
  HANDLE h = open(L"C:\\ov.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_OVERLAPPED);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED ov{};
  ov.u.s.Offset = 4;
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "abcd", 4, nullptr, &ov));
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(n, 4u);
  char buf[8] = {};
  ov = OVERLAPPED{};
  ov.u.s.Offset = 3;
  ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), nullptr, &ov));
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, FALSE));
  // The write at offset 4 made the file 8 bytes long, so reading from 3 yields one zero byte and
  // "abcd". The explicit length 5 is needed because the literal starts with a null character.
  EXPECT_EQ(std::string(buf, n), std::string("\0abcd", 5));
  ov = OVERLAPPED{};
  ov.u.s.Offset = 100;
  // Offset 100 is past the 8 bytes. Here the end of the file is an error, unlike the read without
  // OVERLAPPED above, which succeeds with zero bytes.
  EXPECT_FALSE(ReadFile(h, buf, sizeof(buf), nullptr, &ov));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  // An overlapped handle needs an OVERLAPPED structure.
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(h);
}

// An empty file overwritten is like any other: a new last-write time and the given attributes with the
// archive bit, which a first write leaves as they are.
TEST_F(FileOpen, OverwritingAnEmptyFileRenewsItsTimeAndAttributes) {
  for (const DWORD disposition : {DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING)}) {
    SCOPED_TRACE(disposition);
    write_host("e.txt", "");
    // A marker attribute: it shows below whether the overwrite kept the old attributes or replaced
    // them.
    ASSERT_TRUE(SetFileAttributesW(L"C:\\e.txt", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    HANDLE h = open(L"C:\\e.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME old{};
    old.dwHighDateTime = 0x01D00000;  // some years ago
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);
    // Both dispositions are given HIDDEN, but only CREATE_ALWAYS applies it; TRUNCATE_EXISTING
    // keeps the marker and adds the archive bit.
    h = open(L"C:\\e.txt", GENERIC_READ | GENERIC_WRITE, 0, disposition, FILE_ATTRIBUTE_HIDDEN);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME created{}, accessed{}, written{};
    // Read before the write below, so a newer time can only come from the overwriting open.
    ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
    EXPECT_GT(CompareFileTime(&written, &old), 0);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
    CloseHandle(h);
    const DWORD expected = disposition == CREATE_ALWAYS ? FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE
                                                        : FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE;
    EXPECT_EQ(GetFileAttributesW(L"C:\\e.txt"), expected);
    SetFileAttributesW(L"C:\\e.txt", FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(L"C:\\e.txt");
  }
}

// A folder's entries are made durable through a handle of the folder opened for writing.
TEST_F(FileOpen, FoldersOpenedForWritingFlush) {
  HANDLE h = open(L"C:\\Windows", GENERIC_WRITE, R | W | D, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  // Only the access differs from the open above, so the refusal comes from the missing write
  // access.
  h = open(L"C:\\Windows", GENERIC_READ, R | W | D, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FlushFileBuffers(h));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
}

// The flag lets a folder be opened but not read as a file, created or overwritten. CREATE_NEW
// reports that the name is taken, CREATE_ALWAYS that access is denied.
TEST_F(FileOpen, DirectoriesNeedBackupSemantics) {
  HANDLE h = open(L"C:\\Windows", FILE_READ_ATTRIBUTES, R | W | D, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char b;
  DWORD n;
  EXPECT_FALSE(ReadFile(h, &b, 1, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(open(L"C:\\Windows", GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_BACKUP_SEMANTICS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(open(L"C:\\Windows", GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FileOpen, DeleteOnClose) {
  HANDLE h = open(L"C:\\temp.bin", GENERIC_WRITE, R | D, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Delete access was asked for on our behalf: a second open must share delete.
  EXPECT_EQ(open(L"C:\\temp.bin", GENERIC_READ, R | W, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  HANDLE h2 = open(L"C:\\temp.bin", GENERIC_READ, R | W | D, OPEN_EXISTING);
  EXPECT_NE(h2, INVALID_HANDLE_VALUE);
  // This handle lacks the delete flag, and the first is still open, so the file must survive this
  // close and vanish with the next.
  CloseHandle(h2);
  EXPECT_TRUE(std::filesystem::exists(machine().host_c("temp.bin")));
  CloseHandle(h);
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("temp.bin")));
}

}  // namespace
