/*
 * Covers the file calls that work on names: attributes, deletion, folders, copies, moves, moves
 * delayed until boot, and links. Tests prepare files through host paths, act through the Windows
 * calls, and then look at the result from one side or both, so a change must be right in the host
 * folder as well as in what the API reports. Derived fixtures change only the machine profile,
 * giving it a second drive, a 32-bit process or a user without elevation. The last tests check
 * where symbolic links lead on the host and which texts they store.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>
#include <vector>

#include "platform/boot/detail/file_boot.h"
#include "platform/files/detail/pending_renames.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/services/devices/devices.h"
#include "platform/files/links/file_reparse.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::detail::pending_rename;

class FileNames : public plx::testing::machine_test {
 protected:
  // Writes behind the Windows calls, so no attributes are set for the file. The temporary stream
  // closes at the end of the statement, which puts the text on disk before the test goes on.
  void write_host(const std::string& rel, const std::string& text) {
    std::ofstream(machine().host_c(rel), std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with non-empty text
  // also proves that the file exists.
  std::string read_host(const std::string& rel) {
    std::ifstream in(machine().host_c(rel), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  bool exists(const std::string& rel) { return std::filesystem::exists(machine().host_c(rel)); }
};

TEST_F(FileNames, AttributesAreStoredAndDerived) {
  write_host("a.txt", "x");
  // The file was made on the host without attributes and still reports archive. The lookup also
  // ignores letter case.
  EXPECT_EQ(GetFileAttributesW(L"C:\\A.TXT"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesW(L"C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(SetFileAttributesW(L"C:\\a.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_DIRECTORY));
  // The directory bit passed in is dropped, since it follows from what the entry is; the other
  // three bits are kept.
  EXPECT_EQ(GetFileAttributesW(L"C:\\a.txt"),
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  // Setting "normal" clears what was stored, and a file with nothing set reads back as normal
  // rather than as zero.
  ASSERT_TRUE(SetFileAttributesW(L"C:\\a.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(L"C:\\a.txt"), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(SetFileAttributesW(L"C:\\Windows", FILE_ATTRIBUTE_HIDDEN));
  // Only hidden was passed in, yet the directory bit stays: it cannot be removed by setting
  // attributes.
  EXPECT_EQ(GetFileAttributesW(L"C:\\Windows"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

  WIN32_FILE_ATTRIBUTE_DATA d{};
  ASSERT_TRUE(GetFileAttributesExW(L"C:\\a.txt", GetFileExInfoStandard, &d));
  EXPECT_EQ(d.nFileSizeLow, 1u);
  EXPECT_NE(d.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_FALSE(GetFileAttributesExW(L"C:\\a.txt", GetFileExMaxInfoLevel, &d));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  EXPECT_EQ(GetFileAttributesW(L"C:\\none.txt"), INVALID_FILE_ATTRIBUTES);
  // Here the parent folder is missing too, which changes the error from file-not-found to
  // path-not-found.
  EXPECT_EQ(GetFileAttributesW(L"C:\\none\\x.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(SetFileAttributesW(L"C:\\none.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // A file created through CreateFileW gets the attributes asked for, plus archive.
  HANDLE h = CreateFileW(L"C:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(L"C:\\new.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  // Overwriting a hidden file must say hidden again.
  EXPECT_EQ(CreateFileW(L"C:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FileNames, ReadOnlyFilesRefuseChange) {
  write_host("ro.txt", "keep");
  write_host("other.txt", "other");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  struct row {
    DWORD access, disposition, flags;
  };
  // Each row would change or remove the file: by writing, appending, overwriting, truncating or
  // deleting on close. The last asks only for read access, so the refusal there comes from the
  // flag.
  const row denied[] = {
      {GENERIC_WRITE, OPEN_EXISTING, 0},
      {FILE_APPEND_DATA, OPEN_EXISTING, 0},
      {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, 0},
      {GENERIC_WRITE, TRUNCATE_EXISTING, 0},
      {GENERIC_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE},
  };
  for (const auto& r : denied) {
    // The 7 shares reading, writing and deletion, so a sharing conflict cannot be the cause of the
    // refusal.
    EXPECT_EQ(CreateFileW(L"C:\\ro.txt", r.access, 7, nullptr, r.disposition, r.flags, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << std::hex << r.access << " " << r.disposition;
  }
  HANDLE h = CreateFileW(L"C:\\ro.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_FALSE(DeleteFileW(L"C:\\ro.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(MoveFileExW(L"C:\\other.txt", L"C:\\ro.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(CopyFileW(L"C:\\other.txt", L"C:\\ro.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // None of the refused calls may have touched the content, including the replace and the copy
  // aimed at this file.
  EXPECT_EQ(read_host("ro.txt"), "keep");
  // Renaming a read-only file itself is allowed.
  EXPECT_TRUE(MoveFileW(L"C:\\ro.txt", L"C:\\ro2.txt"));
  // The attribute moved along with the rename, so it has to be cleared before the delete can
  // succeed.
  ASSERT_TRUE(SetFileAttributesW(L"C:\\ro2.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(L"C:\\ro2.txt"));
}

TEST_F(FileNames, FoldersAndDelete) {
  EXPECT_TRUE(CreateDirectoryW(L"C:\\d", nullptr));
  // Different case and a trailing separator still name the same folder.
  EXPECT_FALSE(CreateDirectoryW(L"C:\\D\\", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(L"C:\\x\\y", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // The path is 253 characters long, under MAX_PATH but over the 248-character limit that
  // CreateDirectoryW has, which leaves room for a short file name inside the folder.
  const std::wstring deep = L"C:\\" + std::wstring(250, L'n');
  EXPECT_FALSE(CreateDirectoryW(deep.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  write_host("d/f.txt", "x");

  // Both calls take a path and return a BOOL, so a function pointer lets one table cover them.
  struct row {
    BOOL (*op)(LPCWSTR);
    const wchar_t* path;
    DWORD error;
  };
  // Two pairs of rows differ only in depth: with just the last name missing the error is
  // file-not-found, with the parent missing it is path-not-found. Using the wrong call for the
  // kind of entry has its own errors: ERROR_DIRECTORY for a file given to RemoveDirectoryW, access
  // denied for a folder given to DeleteFileW.
  const row rows[] = {
      {RemoveDirectoryW, L"C:\\d", ERROR_DIR_NOT_EMPTY},
      {RemoveDirectoryW, L"C:\\d\\f.txt", ERROR_DIRECTORY},
      {RemoveDirectoryW, L"C:\\nope", ERROR_FILE_NOT_FOUND},
      {RemoveDirectoryW, L"C:\\nope\\deeper", ERROR_PATH_NOT_FOUND},
      {DeleteFileW, L"C:\\d", ERROR_ACCESS_DENIED},
      {DeleteFileW, L"C:\\d\\none.txt", ERROR_FILE_NOT_FOUND},
      {DeleteFileW, L"C:\\none\\x.txt", ERROR_PATH_NOT_FOUND},
      {DeleteFileW, L"C:\\bad*name", ERROR_INVALID_NAME},
      {DeleteFileW, L"C:\\d\\f.txt\\", ERROR_INVALID_NAME},  // a trailing separator names a folder
  };
  for (const auto& r : rows) {
    EXPECT_FALSE(r.op(r.path));
    EXPECT_EQ(GetLastError(), r.error) << std::filesystem::path(r.path).string();
  }
  // Open without delete sharing: the delete is refused; with it, the name goes at once.
  HANDLE h = CreateFileW(L"C:\\d\\f.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(DeleteFileW(L"C:\\d\\f.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);
  h = CreateFileW(L"C:\\d\\f.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  EXPECT_TRUE(DeleteFileW(L"C:\\d\\F.TXT"));
  EXPECT_FALSE(exists("d/f.txt"));
  char c;
  DWORD n;
  // The name is gone but the content lives on for the handle that was open before the delete.
  EXPECT_TRUE(ReadFile(h, &c, 1, &n, nullptr));
  EXPECT_EQ(n, 1u);
  CloseHandle(h);
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\d"));
  EXPECT_FALSE(exists("d"));
}

TEST_F(FileNames, CopyKeepsAttributesAndTime) {
  write_host("src.txt", "payload");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\src.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // The right to write attributes is enough for SetFileTime. The time is set after the content has
  // been written, as a later write would move it.
  HANDLE h = CreateFileW(L"C:\\src.txt", FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  // A fixed time makes the check meaningful: a copy stamped with the moment of copying would not
  // match it.
  FILETIME when{0xD0000000u, 0x01D00000u};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
  CloseHandle(h);

  // TRUE forbids overwriting and passes here because dst.txt does not exist yet. The same call is
  // the first row of the table below, where it must fail.
  ASSERT_TRUE(CopyFileW(L"C:\\src.txt", L"C:\\dst.txt", TRUE));
  EXPECT_EQ(read_host("dst.txt"), "payload");
  EXPECT_EQ(GetFileAttributesW(L"C:\\dst.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  WIN32_FILE_ATTRIBUTE_DATA d{};
  ASSERT_TRUE(GetFileAttributesExW(L"C:\\dst.txt", GetFileExInfoStandard, &d));
  EXPECT_EQ(d.ftLastWriteTime.dwHighDateTime, when.dwHighDateTime);
  EXPECT_EQ(d.ftLastWriteTime.dwLowDateTime, when.dwLowDateTime);

  struct row {
    const wchar_t* from;
    const wchar_t* to;
    BOOL fail_if_exists;
    DWORD error;
  };
  // A folder is refused as source and as target, both times with access denied.
  const row rows[] = {
      {L"C:\\src.txt", L"C:\\dst.txt", TRUE, ERROR_FILE_EXISTS},
      {L"C:\\none.txt", L"C:\\x.txt", FALSE, ERROR_FILE_NOT_FOUND},
      {L"C:\\src.txt", L"C:\\no\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
      {L"C:\\Windows", L"C:\\w", FALSE, ERROR_ACCESS_DENIED},
      {L"C:\\src.txt", L"C:\\Windows", FALSE, ERROR_ACCESS_DENIED},
  };
  for (const auto& r : rows) {
    EXPECT_FALSE(CopyFileW(r.from, r.to, r.fail_if_exists));
    EXPECT_EQ(GetLastError(), r.error) << std::filesystem::path(r.from).string();
  }
  // Progress can cancel; the partial copy does not stay behind.
  auto cancel_routine = [](LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD reason, HANDLE,
                           HANDLE, LPVOID) -> DWORD { return reason == CALLBACK_CHUNK_FINISHED ? PROGRESS_CANCEL : 0; };
  // The routine lets the copy go on until a chunk is reported finished, so data has already been
  // written when it cancels. That is why the target has to be cleaned up and not merely left
  // uncreated.
  EXPECT_FALSE(CopyFileExW(L"C:\\src.txt", L"C:\\cancelled.txt", cancel_routine, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_REQUEST_ABORTED);
  EXPECT_FALSE(exists("cancelled.txt"));
}

// Adds drive D, so that a move can cross from one drive to another.
class FileNamesTwoDrives : public FileNames {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.drives = {L'C', L'D'};
    return p;
  }
};

TEST_F(FileNamesTwoDrives, MoveRules) {
  write_host("a.txt", "A");
  write_host("b.txt", "B");
  EXPECT_FALSE(MoveFileExW(L"C:\\a.txt", L"C:\\b.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Write-through does not change the outcome; the replace flag alone is what turns the collision
  // above into a success.
  EXPECT_TRUE(MoveFileExW(L"C:\\a.txt", L"C:\\b.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(read_host("b.txt"), "A");
  EXPECT_FALSE(exists("a.txt"));
  EXPECT_TRUE(MoveFileExW(L"C:\\b.txt", L"C:\\B.TXT", 0));  // a change of case only
  EXPECT_TRUE(exists("B.TXT"));

  EXPECT_FALSE(MoveFileExW(L"C:\\B.TXT", L"D:\\b.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  // Another drive cannot be reached by a rename, so the move becomes a copy followed by removal of
  // the source, and the caller has to permit that.
  EXPECT_TRUE(MoveFileExW(L"C:\\B.TXT", L"D:\\b.txt", MOVEFILE_COPY_ALLOWED));
  EXPECT_FALSE(exists("B.TXT"));
  EXPECT_TRUE(std::filesystem::exists(machine().root() / "drive_d" / "b.txt"));
  EXPECT_TRUE(CreateDirectoryW(L"C:\\dir", nullptr));
  // The copy permission covers files only: a folder cannot cross drives even with it, though it
  // can be renamed within its own drive.
  EXPECT_FALSE(MoveFileExW(L"C:\\dir", L"D:\\dir", MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  EXPECT_TRUE(MoveFileW(L"C:\\dir", L"C:\\dir2"));

  // A held source without delete sharing, and a held target, refuse the move.
  write_host("s.txt", "s");
  write_host("t.txt", "t");
  HANDLE h = CreateFileW(L"C:\\s.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(MoveFileW(L"C:\\s.txt", L"C:\\u.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);
  h = CreateFileW(L"C:\\t.txt", GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  // The target is shared in every way and is still refused, because an open file cannot be
  // replaced. The error is access denied, while a held source gives a sharing violation.
  EXPECT_FALSE(MoveFileExW(L"C:\\s.txt", L"C:\\t.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
  // A null target means "delete at the next boot", so without the delay flag it is an invalid
  // argument.
  EXPECT_FALSE(MoveFileExW(L"C:\\s.txt", nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileNames, DelayedMovesAreRecordedInOrder) {
  // None of these files is created by the test. A delayed move is only written down, so it
  // succeeds without its source.
  ASSERT_TRUE(MoveFileExW(L"C:\\Program Files\\App\\new.dll", L"C:\\Program Files\\App\\app.dll",
                          MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(MoveFileExW(L"C:\\Temp\\old.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(L"C:\\a", L"C:\\b", MOVEFILE_DELAY_UNTIL_REBOOT));
  // Delaying cannot be combined with copying to another drive. The refused call must leave no
  // entry, which is why three operations are expected below and not four.
  EXPECT_FALSE(MoveFileExW(L"C:\\a", L"C:\\b", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  std::vector<pending_rename> ops;
  ASSERT_EQ(plx::platform::detail::take_pending_renames(ops), ERROR_SUCCESS);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].source, L"\\??\\C:\\Program Files\\App\\new.dll");
  EXPECT_EQ(ops[0].target, L"!\\??\\C:\\Program Files\\App\\app.dll");
  EXPECT_EQ(ops[1].source, L"\\??\\C:\\Temp\\old.txt");
  EXPECT_EQ(ops[1].target, L"");
  EXPECT_EQ(ops[2].target, L"\\??\\C:\\b");
}

TEST_F(FileNames, BootCarriesOutPendingOperations) {
  write_host("new.dll", "new");
  write_host("app.dll", "old");
  write_host("gone.txt", "x");
  std::filesystem::create_directories(machine().host_c("emptydir"));
  std::filesystem::create_directories(machine().host_c("full/x"));
  using plx::platform::detail::perform_pending_rename;
  // Without the '!' an existing target refuses the move and new.dll stays where it is, so the next
  // call can move it with the mark.
  EXPECT_EQ(perform_pending_rename({L"\\??\\C:\\new.dll", L"\\??\\C:\\app.dll"}), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(perform_pending_rename({L"\\??\\C:\\new.dll", L"!\\??\\C:\\app.dll"}), ERROR_SUCCESS);
  EXPECT_EQ(read_host("app.dll"), "new");
  EXPECT_EQ(perform_pending_rename({L"\\??\\C:\\gone.txt", L""}), ERROR_SUCCESS);
  // Deletion works on a folder as well, provided it is empty; full still holds x and is kept.
  EXPECT_EQ(perform_pending_rename({L"\\??\\C:\\emptydir", L""}), ERROR_SUCCESS);
  EXPECT_EQ(perform_pending_rename({L"\\??\\C:\\full", L""}), ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(perform_pending_rename({L"\\??\\C:\\missing", L""}), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(exists("gone.txt"));
  EXPECT_FALSE(exists("emptydir"));
  EXPECT_TRUE(exists("full"));
}

// Gives the machine two drives and a 32-bit process, for which System32 is redirected to SysWOW64
// and Sysnative is the way to the real System32.
class FileNamesWow64TwoDrives : public FileNames {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.drives = {L'C', L'D'};
    p.process_architecture = L"x86";
    return p;
  }
};

// A move to another drive copies the file the caller named, and removes that one only.
TEST_F(FileNamesWow64TwoDrives, MoveAcrossDrivesFromSysnative) {
  // The two files share a name and differ in content, so the text that arrives on D: tells which
  // folder was read.
  write_host("Windows/System32/native.txt", "64");
  write_host("Windows/SysWOW64/native.txt", "32");
  ASSERT_TRUE(MoveFileExW(L"C:\\Windows\\Sysnative\\native.txt", L"D:\\native.txt", MOVEFILE_COPY_ALLOWED));
  std::ifstream in(machine().root() / "drive_d" / "native.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "64");
  // Copying and removing must both resolve the name the same way. If the removal were redirected,
  // the 32-bit file would vanish and this one would stay.
  EXPECT_FALSE(exists("Windows/System32/native.txt"));
  EXPECT_EQ(read_host("Windows/SysWOW64/native.txt"), "32");
}

// Runs the process without elevation.
class FileNamesStandardUser : public FileNames {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = false;
    return p;
  }
};

TEST_F(FileNamesStandardUser, DelayedMovesAndLinksNeedElevation) {
  // C:\a does not exist, yet the error is access denied: the missing right is reported and not the
  // missing file.
  EXPECT_FALSE(MoveFileExW(L"C:\\a", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(CreateSymbolicLinkW(L"C:\\link", L"C:\\Windows", SYMBOLIC_LINK_FLAG_DIRECTORY));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
}

TEST_F(FileNames, Links) {
  write_host("target.txt", "data");
  ASSERT_TRUE(CreateHardLinkW(L"C:\\hard.txt", L"C:\\target.txt", nullptr));
  HANDLE h = CreateFileW(L"C:\\hard.txt", GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  // Both names count, and either of them reports the same total.
  EXPECT_EQ(info.nNumberOfLinks, 2u);
  CloseHandle(h);
  EXPECT_FALSE(CreateHardLinkW(L"C:\\hard.txt", L"C:\\target.txt", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A folder cannot have a hard link, hence access denied.
  EXPECT_FALSE(CreateHardLinkW(L"C:\\h2", L"C:\\Windows", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A move onto another name of the same file leaves that one name (a restore onto a hard link of its copy).
  ASSERT_TRUE(CreateHardLinkW(L"C:\\again.txt", L"C:\\target.txt", nullptr));
  // Both names already lead to the same file, but without the replace flag the existing name still
  // counts as a collision.
  EXPECT_FALSE(MoveFileExW(L"C:\\again.txt", L"C:\\target.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExW(L"C:\\again.txt", L"C:\\target.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(exists("again.txt"));
  EXPECT_EQ(read_host("target.txt"), "data");

  ASSERT_TRUE(CreateSymbolicLinkW(L"C:\\sym.txt", L"C:\\target.txt", 0));
  ASSERT_TRUE(CreateSymbolicLinkW(L"C:\\symdir", L"C:\\Windows", SYMBOLIC_LINK_FLAG_DIRECTORY));
  // The attributes are those of the link itself, not of its target.
  EXPECT_EQ(GetFileAttributesW(L"C:\\sym.txt"), FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(GetFileAttributesW(L"C:\\symdir"), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY);
  // Opening without the reparse flag follows the link, so the read returns the target's text.
  h = CreateFileW(L"C:\\sym.txt", GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  char buf[8];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "data");
  CloseHandle(h);
  EXPECT_TRUE(std::filesystem::is_symlink(machine().host_c("symdir")));
  // This removes the link and not what it points to. C:\Windows itself must survive, as the last
  // check confirms.
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\symdir"));
  EXPECT_TRUE(DeleteFileW(L"C:\\sym.txt"));
  EXPECT_EQ(read_host("target.txt"), "data");
  EXPECT_TRUE(exists("Windows"));
}

}  // namespace

// Whatever a link's target says, following it must stay inside the machine's drive.
TEST_F(FileNames, SymbolicLinkTargetsStayOnTheDrive) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\deep", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\deep\\er", nullptr));
  // Made canonical so that links in the host's own path to the drive do not spoil the comparison
  // with resolved paths below.
  const std::filesystem::path drive = std::filesystem::canonical(machine().host_c(""));
  struct link_case {
    const wchar_t* link;
    const wchar_t* target;
  };
  // The targets try different ways out: more ".." steps than the link is deep, paths from the root
  // with either kind of slash, and a network share.
  const link_case cases[] = {
      {L"C:\\deep\\up", L"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\.."},
      {L"C:\\deep\\er\\up", L"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\tmp"},
      {L"C:\\rooted", L"\\"},
      {L"C:\\rooted_tmp", L"\\tmp"},
      {L"C:\\slashed", L"/tmp"},
      {L"C:\\unc", L"\\\\server\\share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plx::platform::to_utf8(c.link));
    // Refusing to create the link is an accepted outcome. Only links that come into being are
    // checked for where they lead.
    if (!CreateSymbolicLinkW(c.link, c.target, SYMBOLIC_LINK_FLAG_DIRECTORY)) continue;
    std::string rel = plx::platform::to_utf8(std::wstring(c.link).substr(3));
    for (auto& ch : rel) ch = ch == '\\' ? '/' : ch;
    // Follows the link but tolerates a target that does not exist, such as a tmp folder absent
    // from the drive, where canonical would fail.
    const std::filesystem::path where = std::filesystem::weakly_canonical(machine().host_c(rel));
    // A path outside the drive would begin with ".." and an unrelated one would be empty. A link
    // that ends at the drive's root gives "." and counts as inside.
    const auto inside = where.lexically_relative(drive);
    EXPECT_TRUE(!inside.empty() && *inside.begin() != "..") << where;
  }
  // A relative target that stays on the drive keeps naming what it names on Windows.
  ASSERT_TRUE(CreateSymbolicLinkW(L"C:\\deep\\er\\win", L"..\\x\\..\\..\\Windows", SYMBOLIC_LINK_FLAG_DIRECTORY));
  EXPECT_EQ(std::filesystem::canonical(machine().host_c("deep/er/win")), drive / "Windows");
}

namespace {

// The stored texts of a symbolic link: (substitute name, print name, flags).
std::tuple<std::wstring, std::wstring, ULONG> read_link_texts(const wchar_t* link) {
  // The reparse flag opens the link instead of its target, and backup semantics let the same call
  // open links to folders.
  HANDLE h = CreateFileW(link, SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  // A reparse point cannot hold more data than this, so one call is enough and no retry with a
  // larger buffer is needed.
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                              &returned, nullptr));
  CloseHandle(h);
  const auto* data = reinterpret_cast<const REPARSE_DATA_BUFFER*>(buffer.data());
  const auto& l = data->SymbolicLinkReparseBuffer;
  const WCHAR* names = l.PathBuffer;
  // Offsets and lengths are in bytes counted from PathBuffer, and the names need not be
  // terminated. Both are therefore divided by the character size and the strings built from
  // explicit lengths.
  return {std::wstring(names + l.SubstituteNameOffset / sizeof(WCHAR), l.SubstituteNameLength / sizeof(WCHAR)),
          std::wstring(names + l.PrintNameOffset / sizeof(WCHAR), l.PrintNameLength / sizeof(WCHAR)), l.Flags};
}

}  // namespace

TEST_F(FileNames, SymbolicLinkTextsReadBackAsStored) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Prog", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Prog\\bin", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Prog\\link", nullptr));
  write_host("Prog/bin/tool.exe", "tool");
  struct link_case {
    const wchar_t* link;
    const wchar_t* target;
    std::wstring substitute;
    ULONG flags;
  };
  const link_case cases[] = {
      {L"C:\\Prog\\link\\rooted.exe", L"\\Prog\\bin\\tool.exe", L"\\Prog\\bin\\tool.exe", SYMLINK_FLAG_RELATIVE},
      {L"C:\\Prog\\link\\relative.exe", L"..\\bin\\tool.exe", L"..\\bin\\tool.exe", SYMLINK_FLAG_RELATIVE},
      {L"C:\\Prog\\link\\absolute.exe", L"C:\\Prog\\bin\\tool.exe", L"\\??\\C:\\Prog\\bin\\tool.exe", 0},
      {L"C:\\rootlink", L"\\", L"\\", SYMLINK_FLAG_RELATIVE},
      {L"C:\\here", L".", L".", SYMLINK_FLAG_RELATIVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plx::platform::to_utf8(c.link));
    // Targets that contain "tool" are files; the other two, the root and ".", are folders and need
    // the directory flag.
    ASSERT_TRUE(CreateSymbolicLinkW(c.link, c.target, std::wstring(c.target).find(L"tool") == std::wstring::npos
                                                          ? SYMBOLIC_LINK_FLAG_DIRECTORY
                                                          : 0));
    const auto [substitute, print, flags] = read_link_texts(c.link);
    EXPECT_EQ(substitute, c.substitute);
    EXPECT_EQ(flags, c.flags);
  }
  // The rooted link resolves to its target on the link's drive.
  HANDLE h = CreateFileW(L"C:\\Prog\\link\\rooted.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char text[8] = {};
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, text, sizeof(text), &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(std::string(text, n), "tool");
  EXPECT_TRUE(GetFileAttributesW(L"C:\\rootlink\\Prog\\bin\\tool.exe") != INVALID_FILE_ATTRIBUTES);
}
