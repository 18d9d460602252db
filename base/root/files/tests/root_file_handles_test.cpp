#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/root/files/file_handles.h"
#include "base/root/files/file_views.h"
#include "base/root/files/files_detail.h"
#include "base/root/files/tests/root_files_fixture.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/base/native.h"
#include "platform/files/files.h"
#include "platform/objects/objects.h"
#include "tests/support/file_holder.h"

namespace plx::root {
namespace {

using testing::root_files_test;

// Closes the record at the end of the scope.
struct record_guard {
  FileHandleRecord* record = nullptr;
  ~record_guard() { CloseFile(record); }
};

class FileHandles : public root_files_test {};

TEST_F(FileHandles, DispositionsAndTheCreatedFlag) {
  struct disposition_case {
    const char* label;
    bool exists;
    DWORD flags;
    DWORD result;
    bool created;
    const char* content_after;
  } const cases[] = {
      {"open existing", true, kOpenRead, 0, false, "old"},
      {"open missing", false, kOpenRead, ERROR_FILE_NOT_FOUND, false, nullptr},
      {"open-if existing", true, kOpenRead | kOpenIf, 0, false, "old"},
      {"open-if missing", false, kOpenRead | kOpenIf, 0, true, ""},
      {"create always over existing", true, kOpenWrite | kOpenCreate, 0, false, ""},
      {"create always missing", false, kOpenWrite | kOpenCreate, 0, true, ""},
      {"create new existing", true, kOpenWrite | kOpenCreate | kOpenIf, ERROR_FILE_EXISTS, false, "old"},
      {"create new missing", false, kOpenWrite | kOpenCreate | kOpenIf, 0, true, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(machine().host_c("d.txt"));
    if (c.exists) make_file("d.txt", "old");
    record_guard r;
    EXPECT_EQ(OpenFile(L"C:\\d.txt", c.flags, &r.record), c.result) << c.label;
    if (c.result != 0) {
      EXPECT_EQ(r.record, nullptr) << c.label;
    } else {
      ASSERT_NE(r.record, nullptr) << c.label;
      EXPECT_EQ(r.record->kind, kRecordKind);
      EXPECT_EQ(r.record->borrowed, 0);
      EXPECT_EQ((r.record->flags & kRecordCreated) != 0, c.created) << c.label;
    }
    CloseFile(r.record);
    r.record = nullptr;
    if (c.content_after) {
      EXPECT_EQ(content_of("d.txt"), c.content_after) << c.label;
    } else {
      EXPECT_FALSE(std::filesystem::exists(machine().host_c("d.txt"))) << c.label;
    }
  }
}

TEST_F(FileHandles, AppendMovesToTheEndUnlessTold) {
  make_file("log.txt", "abc");
  for (const DWORD extra : {DWORD{0}, kOpenNoAppendMove}) {
    record_guard r;
    ASSERT_EQ(OpenFile(L"C:\\log.txt", kOpenRead | kOpenWrite | kOpenAppend | extra, &r.record), 0u);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(RecordHandle(r.record), "X", 1, &written, nullptr));
  }
  EXPECT_EQ(content_of("log.txt"), "XbcX");
}

TEST_F(FileHandles, BadArgumentsAndBadNames) {
  FileHandleRecord* record = reinterpret_cast<FileHandleRecord*>(1);
  EXPECT_EQ(OpenFile(nullptr, kOpenRead, &record), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenFile(L"", kOpenRead, &record), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenFile(L"C:\\x", kOpenRead, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenFile(L"C:\\x", kOpenRead | kOpenNativeOnly1, &record), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(OpenFile(L"C:\\a<b>.txt", kOpenRead | kOpenIf, &record), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(OpenFileLong(L"C:\\a|b", kOpenRead | kOpenIf, &record), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(record, nullptr);
}

TEST_F(FileHandles, LongPathsOpenOnlyInTheirExtendedForm) {
  std::string relative;
  for (int i = 0; i < 6; ++i) relative += std::string(50, static_cast<char>('a' + i)) + "/";
  const std::wstring path = make_file(relative + "f.bin", "long");
  ASSERT_GT(path.size(), 300u);
  record_guard r;
  EXPECT_EQ(OpenFile(path.c_str(), kOpenRead, &r.record), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  ASSERT_EQ(OpenFileLong(path.c_str(), kOpenRead, &r.record), 0u);
  char buffer[8] = {};
  DWORD read = 0;
  EXPECT_EQ(ReadAt(r.record, buffer, 0, 8, &read), 0u);
  EXPECT_EQ(std::string(buffer, read), "long");

  // A path beyond what any form can hold is refused, not truncated.
  const std::wstring huge = L"C:\\" + std::wstring(40000, L'x');
  FileHandleRecord* none = nullptr;
  EXPECT_EQ(OpenFileLong(huge.c_str(), kOpenRead | kOpenIf, &none), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(none, nullptr);
}

TEST_F(FileHandles, HandleNamesAreNoPathsAndInheritedHandlesAreBorrowed) {
  make_file("in.txt", "inherited");
  const HANDLE own = CreateFileW(L"C:\\in.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  LARGE_INTEGER three;
  three.QuadPart = 3;
  ASSERT_TRUE(SetFilePointerEx(own, three, nullptr, FILE_BEGIN));
  wchar_t text[32];
  std::swprintf(text, 32, L"*FILE:%X", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(own)));

  record_guard as_path;
  EXPECT_EQ(OpenFile(text, kOpenRead, &as_path.record), static_cast<DWORD>(ERROR_INVALID_NAME));
  DWORD attributes = 0;
  EXPECT_NE(GetAttributes(text, &attributes), 0u);
  EXPECT_EQ(ProbePath(text, 0), 0);

  FileHandleRecord* borrowed = nullptr;
  ASSERT_EQ(OpenHandleText(text, &borrowed), 0u);
  EXPECT_EQ(RecordHandle(borrowed), own);
  EXPECT_EQ(borrowed->borrowed, 1);
  char byte = 0;
  DWORD count = 0;
  ASSERT_EQ(ReadByte(borrowed, &byte, &count), 0u);
  EXPECT_EQ(byte, 'i') << "the borrowed handle starts again at position 0";
  CloseFile(borrowed);
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(own, &flags)) << "a borrowed handle stays open";

  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wchar_t event_text[32];
  std::swprintf(event_text, 32, L"*FILE:%x", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(event)));
  for (const wchar_t* bad : {L"*FILE:FFFFFFFF", L"*FILE:", L"*FILE:12G", L"*FILE:-4", L"*FILE:1234567890", L"FILE:4"}) {
    EXPECT_EQ(OpenHandleText(bad, &borrowed), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << bad;
  }
  EXPECT_EQ(OpenHandleText(event_text, &borrowed), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenHandleText(L"*FILE:7FFC", &borrowed), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(borrowed, nullptr);
  CloseHandle(event);
  CloseHandle(own);
}

TEST_F(FileHandles, ReadsAndWritesAtOffsets) {
  make_file("rw.bin", "0123456789");
  record_guard r;
  ASSERT_EQ(OpenFile(L"C:\\rw.bin", kOpenRead | kOpenWrite, &r.record), 0u);
  char buffer[16] = {};
  DWORD done = 99;
  EXPECT_EQ(ReadAt(r.record, buffer, 2, 0, &done), 0u);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(ReadAt(r.record, buffer, 6, 8, &done), 0u) << "a short read with an out count is no error";
  EXPECT_EQ(std::string(buffer, done), "6789");
  EXPECT_EQ(ReadAt(r.record, buffer, 6, 8, nullptr), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(ReadAt(r.record, buffer, 100, 4, &done), 0u);
  EXPECT_EQ(done, 0u);

  EXPECT_EQ(WriteAt(r.record, "AB", 12, 2, &done), 0u);
  EXPECT_EQ(GetFileSize64(r.record), 14u);
  ASSERT_EQ(SeekFile(r.record, 1), 0u);
  char byte = 0;
  DWORD count = 0;
  EXPECT_EQ(ReadByte(r.record, &byte, &count), 0u);
  EXPECT_EQ(byte, '1');
  ASSERT_EQ(SeekFile(r.record, 14), 0u);
  EXPECT_EQ(ReadByte(r.record, &byte, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ReadByte(r.record, &byte, nullptr), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  CloseFile(r.record);
  r.record = nullptr;
  EXPECT_EQ(content_of("rw.bin"), std::string("0123456789\0\0AB", 14));

  // Writing through a read-only handle fails with the system's error, not a short count.
  ASSERT_EQ(OpenFile(L"C:\\rw.bin", kOpenRead, &r.record), 0u);
  EXPECT_EQ(WriteAt(r.record, "x", 0, 1, &done), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  EXPECT_EQ(ReadByte(nullptr, &byte, &count), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(ReadAt(nullptr, buffer, 0, 1, &done), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetFileSize64(nullptr), ~std::uint64_t{0});
  EXPECT_EQ(GetLastError(), 160u);
}

TEST_F(FileHandles, InformationModes) {
  make_file("info.bin", "12345");
  record_guard r;
  ASSERT_EQ(OpenFile(L"C:\\info.bin", kOpenRead, &r.record), 0u);
  for (int mode = 0; mode <= 3; ++mode) {
    FileInformation info{};
    ASSERT_EQ(QueryFileInformation(r.record, &info, mode), 0u) << mode;
    EXPECT_EQ(info.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(info.last_write_time, 0u);
    EXPECT_NE(info.change_time, 0u) << "the native query reports the change time";
    EXPECT_EQ(info.size, mode == 0 ? 0u : 5u) << mode;
    EXPECT_EQ(info.link_count, mode >= 2 ? 1u : 0u) << mode;
  }
  FileInformation info{};
  EXPECT_EQ(QueryFileInformation(r.record, &info, 4), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FileHandles, ProbePath) {
  make_file("p/file.txt", "x");
  make_file("p/empty.txt", "");
  std::filesystem::create_directories(machine().host_c("p/dir"));
  struct probe_case {
    const wchar_t* path;
    DWORD flags;
    int result;
  } const cases[] = {
      {L"C:\\p\\file.txt", 0, 1},
      {L"C:\\p\\file.txt", kProbeRead, 1},
      {L"C:\\p\\empty.txt", kProbeRead, 1},
      {L"C:\\p\\dir", 0, -1},
      {L"C:\\p\\dir", kProbeDirectoryIsNothing, 0},
      {L"C:\\p\\missing", kProbeRead, 0},
      {L"C:\\p\\bad|name", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ProbePath(c.path, c.flags), c.result) << c.path << " " << c.flags;

  // Held without sharing by another process: it is there, but cannot be read.
  plx::testing::file_holder peer(machine().root(), "C:\\p\\file.txt", GENERIC_READ, 0);
  ASSERT_EQ(peer.status(), "ready");
  EXPECT_EQ(ProbePath(L"C:\\p\\file.txt", 0), 1);
  EXPECT_EQ(ProbePath(L"C:\\p\\file.txt", kProbeRead), -2);
  EXPECT_EQ(ProbePath(L"C:\\p\\file.txt", kProbeReadWithDriver), -2) << "no driver to open it";
}

TEST_F(FileHandles, SharingViolationAgainstAnotherProcess) {
  make_file("held.dat", "held");
  plx::testing::file_holder peer(machine().root(), "C:\\held.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_EQ(peer.status(), "ready");
  record_guard r;
  EXPECT_EQ(OpenFile(L"C:\\held.dat", kOpenRead | kOpenShareAll, &r.record), 0u) << "the peer shares reading";
  CloseFile(r.record);
  r.record = nullptr;
  for (const DWORD extra : {DWORD{0}, kOpenDriverFallback}) {
    EXPECT_EQ(OpenFile(L"C:\\held.dat", kOpenRead | kOpenWrite | kOpenShareAll | extra, &r.record),
              static_cast<DWORD>(ERROR_SHARING_VIOLATION))
        << "without a driver the sharing violation stands: " << extra;
    EXPECT_EQ(r.record, nullptr);
  }
  peer.release();
  EXPECT_EQ(OpenFile(L"C:\\held.dat", kOpenRead | kOpenWrite, &r.record), 0u);
}

TEST_F(FileHandles, DirectoriesAreCreatedOnce) {
  EXPECT_EQ(CreateDirectory(L"C:\\newdir", nullptr), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(machine().host_c("newdir")));
  EXPECT_EQ(CreateDirectory(L"C:\\newdir", nullptr), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(CreateDirectory(L"C:\\missing\\child", nullptr), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(CreateDirectory(L"", nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FileHandles, Md5OfSmallEmptyAndChunkedFiles) {
  struct md5_case {
    const char* name;
    std::string content;
    const char* hex;
  } const cases[] = {
      {"empty.bin", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc.bin", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      // Past the mapped limit: read in chunks.
      {"large.bin", std::string(0x1000001, 'a'), "c2fa6bae9682ffe64b4d07bd5a7d02ac"},
  };
  for (const auto& c : cases) {
    const std::wstring path = make_file(c.name, c.content);
    std::uint8_t digest[16] = {};
    ASSERT_EQ(ComputeFileMd5ByPath(path.c_str(), digest), 0u) << c.name;
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(hex, c.hex) << c.name;
  }
  std::uint8_t digest[16];
  EXPECT_EQ(ComputeFileMd5ByPath(L"C:\\missing.bin", digest), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ComputeFileMd5(nullptr, digest), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}


// A file cut short under the view being hashed: the view faults and the file is hashed again from what is
// left of it, in place of ending the process.
TEST_F(FileHandles, Md5OfAFileCutShortUnderItsViewHashesWhatIsLeft) {
  const std::wstring path = make_file("shrinking.bin", std::string(3 * 65536, 'a'));
  record_guard file;
  ASSERT_EQ(OpenFileLong(path.c_str(), kOpenRead | kOpenShareRead | kOpenShareWrite, &file.record), 0u);
  void* view = nullptr;
  ASSERT_EQ(MapView(kViewRead | kViewUntracked, file.record, &view, 0, 0, nullptr), 0u);
  std::filesystem::resize_file(machine().host_c("shrinking.bin"), 3);
  std::uint8_t digest[16] = {};
  EXPECT_EQ(files_detail::md5_of_view(file.record, view, 3 * 65536, digest), 0u);
  UnmapView(view, kViewUntracked, nullptr);
  const std::uint8_t md5_of_aaa[16] = {0x47, 0xbc, 0xe5, 0xc7, 0x4f, 0x58, 0x9f, 0x48,
                                       0x67, 0xdb, 0xd5, 0x7e, 0x9c, 0xa9, 0xf8, 0x08};
  EXPECT_EQ(std::memcmp(digest, md5_of_aaa, 16), 0);
}

struct windows_case {
  const char* label;
  DWORD major, minor, build;
};

class DeleteOnClose : public root_files_test, public ::testing::WithParamInterface<windows_case> {
 protected:
  plx::platform::machine_profile profile() const override {
    return plx::testing::windows_version(GetParam().major, GetParam().minor, GetParam().build);
  }
};

// Each Windows takes its own road: the extended disposition that ignores the read-only attribute, the
// extended one without that flag, the plain one.
INSTANTIATE_TEST_SUITE_P(Windows, DeleteOnClose,
                         ::testing::Values(windows_case{"Win10_22H2", 10, 0, 19045},
                                           windows_case{"Win10_1803", 10, 0, 17134},
                                           windows_case{"Win10_1703", 10, 0, 15063},
                                           windows_case{"Win10_1507", 10, 0, 10240},
                                           windows_case{"Win7", 6, 1, 7601}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(DeleteOnClose, ReadOnlyFilesGoOnlyWhenAllowed) {
  make_file("ro.txt", "x");
  make_file("plain.txt", "y");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  const DWORD flags = kOpenRead | kOpenDelete | kOpenWriteAttributes | kOpenShareAll;
  {
    record_guard r;
    ASSERT_EQ(OpenFile(L"C:\\ro.txt", flags, &r.record), 0u);
    EXPECT_EQ(MarkDeleteOnClose(r.record, 0), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(GetFileAttributesW(L"C:\\ro.txt") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  for (const wchar_t* path : {L"C:\\ro.txt", L"C:\\plain.txt"}) {
    record_guard r;
    ASSERT_EQ(OpenFile(path, flags, &r.record), 0u);
    EXPECT_EQ(MarkDeleteOnClose(r.record, kDeleteClearReadOnly), 0u) << path;
    EXPECT_NE(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES) << "still there while open";
  }
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("ro.txt")));
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("plain.txt")));

  // Without delete access the disposition is refused.
  make_file("keep.txt", "z");
  record_guard r;
  ASSERT_EQ(OpenFile(L"C:\\keep.txt", kOpenRead, &r.record), 0u);
  EXPECT_EQ(MarkDeleteOnClose(r.record, kDeleteClearReadOnly), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(MarkDeleteOnClose(nullptr, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The self-protection driver opens what a sharing violation refuses.
class DriverFallback : public root_files_test {
 protected:
  int imports_mode() const override { return 0; }
  void before_levels() override { plx::platform::register_device(L"plxSP", driver_); }
  // The reply of the driver's open: the handle, a status and the reply flags.
  void answer(HANDLE handle, NTSTATUS status, std::uint32_t reply_flags) {
    std::vector<BYTE> reply(32, 0);
    const auto h = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(handle));
    std::memcpy(reply.data(), &h, 4);
    std::memcpy(reply.data() + 8, &status, 4);
    std::memcpy(reply.data() + 28, &reply_flags, 4);
    driver_->answer(0xB2D6016C, reply);
  }
  std::shared_ptr<plx::platform::scripted_device> driver_ = std::make_shared<plx::platform::scripted_device>();
};

TEST_F(DriverFallback, TheDriverHandleIsTakenAndTheRequestNamesTheFile) {
  make_file("held.dat", "held");
  const HANDLE given = CreateFileW(L"C:\\held.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(given, INVALID_HANDLE_VALUE);
  plx::testing::file_holder peer(machine().root(), "C:\\held.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_EQ(peer.status(), "ready");

  answer(given, 0, 0);
  record_guard r;
  ASSERT_EQ(OpenFileLong(L"C:\\held.dat", kOpenRead | kOpenWrite | kOpenDriverFallback, &r.record), 0u);
  EXPECT_EQ(RecordHandle(r.record), given);
  const auto calls = driver_->calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::wstring name = L"\\??\\C:\\held.dat";
  ASSERT_EQ(calls[0].input.size(), 42u + 2 * std::wstring(L"C:\\held.dat").size());
  auto word = [&](std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, calls[0].input.data() + offset, 4);
    return v;
  };
  EXPECT_EQ(word(12), static_cast<std::uint32_t>(GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE));
  EXPECT_EQ(word(16), 1u) << "open existing";
  EXPECT_EQ(word(24) & 0x4020u, 0x4020u) << "backup intent, synchronous I/O";
  std::vector<BYTE> text(calls[0].input.begin() + 32, calls[0].input.end());
  EXPECT_EQ(plx::platform::from_utf16le(text.data(), text.size() - 2), name);

  // A refusal in the reply is the answer; a reply the open cannot use leaves the sharing violation.
  FileHandleRecord* refused = nullptr;
  answer(nullptr, STATUS_ACCESS_DENIED, 0);
  EXPECT_EQ(OpenFile(L"C:\\held.dat", kOpenRead | kOpenWrite | kOpenDriverFallback, &refused),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  const HANDLE spare = CreateFileW(L"C:\\held.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  answer(spare, 0, 0);
  EXPECT_EQ(OpenFile(L"C:\\held.dat", kOpenRead | kOpenWrite | kOpenOverlapped | kOpenDriverFallback, &refused),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION))
      << "an asynchronous open needs the driver's consent";
  DWORD info = 0;
  EXPECT_FALSE(GetHandleInformation(spare, &info)) << "the unusable handle was closed";
  EXPECT_EQ(driver_->calls().size(), 3u);
}

}  // namespace
}  // namespace plx::root
