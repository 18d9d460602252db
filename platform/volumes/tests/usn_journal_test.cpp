// The change journal: volume queries and creation, file USNs that move on with each change, close records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <vector>

#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/volumes/usn_journal.h"
#include "tests/support/machine_fixture.h"

namespace {

// Each test starts with data.bin open and no journal; those that need one call create_journal.
class usn_journal : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    file_ = open(L"C:\\data.bin", GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, file_);
  }
  void TearDown() override {
    // The handle is closed before the base class takes the machine down, and skipped if SetUp
    // could not open the file.
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    machine_test::TearDown();
  }
  // Shares everything, deletion included, so that data.bin can be renamed while file_ stays open.
  static HANDLE open(const wchar_t* path, DWORD access, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       0, nullptr);
  }
  // Asks for write access because creation is refused on a volume opened only for reading. Calling
  // it again keeps the journal and sets the same sizes.
  static void create_journal() {
    HANDLE volume = open(L"\\\\.\\C:", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(INVALID_HANDLE_VALUE, volume);
    CREATE_USN_JOURNAL_DATA create{0x2000000, 0x400000};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(volume, FSCTL_CREATE_USN_JOURNAL, &create, sizeof(create), nullptr, 0, &returned,
                                nullptr));
    CloseHandle(volume);
  }
  // The buffer leaves ample room for the name after the fixed part. Only the fixed part is copied
  // into the struct, which is enough for the USN.
  static USN read_usn(HANDLE file) {
    std::vector<BYTE> out(1088);
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(file, FSCTL_READ_FILE_USN_DATA, nullptr, 0, out.data(),
                                static_cast<DWORD>(out.size()), &returned, nullptr))
        << GetLastError();
    EXPECT_GE(returned, sizeof(USN_RECORD_V2));
    USN_RECORD_V2 record;
    std::memcpy(&record, out.data(), sizeof(record));
    return record.Usn;
  }
  // Returns the error as a value, so that tests can compare success and failure alike; the USN is
  // 0 unless the call fills it.
  static DWORD close_record(HANDLE file, USN& usn) {
    DWORD returned = 0;
    usn = 0;
    return DeviceIoControl(file, FSCTL_WRITE_USN_CLOSE_RECORD, nullptr, 0, &usn, sizeof(usn), &returned, nullptr)
               ? ERROR_SUCCESS
               : GetLastError();
  }
  // The zeroed OVERLAPPED puts each write at byte 0 wherever the file pointer stands, so a text of
  // the same length leaves the size unchanged.
  static void write(HANDLE file, const char* text) {
    DWORD written = 0;
    OVERLAPPED at{};
    ASSERT_TRUE(WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, &at));
  }
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(usn_journal, without_a_journal_usns_read_as_zero_and_close_records_fail) {
  // A query without a journal is no error: it succeeds and gives 0, unlike the close record below.
  EXPECT_EQ(0, read_usn(file_));
  USN usn = 0;
  EXPECT_EQ(static_cast<DWORD>(ERROR_JOURNAL_NOT_ACTIVE), close_record(file_, usn));
  // The lower-case letter must reach the same volume as "C:".
  HANDLE volume = open(L"\\\\.\\c:", GENERIC_READ);
  ASSERT_NE(INVALID_HANDLE_VALUE, volume);
  USN_JOURNAL_DATA_V0 data{};
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(volume, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &data, sizeof(data), &returned, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_JOURNAL_NOT_ACTIVE), GetLastError());
  // The request itself is valid; only the missing write access makes it fail.
  CREATE_USN_JOURNAL_DATA create{0x2000000, 0x400000};
  EXPECT_FALSE(DeviceIoControl(volume, FSCTL_CREATE_USN_JOURNAL, &create, sizeof(create), nullptr, 0, &returned,
                               nullptr))
      << "a volume opened for reading created a journal";
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  CloseHandle(volume);
  // Q is not among the machine's drives, so no device is found for it.
  EXPECT_EQ(INVALID_HANDLE_VALUE, open(L"\\\\.\\Q:", GENERIC_READ));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(usn_journal, created_journal_is_reported_and_keeps_its_identity) {
  create_journal();
  HANDLE volume = open(L"\\\\.\\C:", GENERIC_READ);
  USN_JOURNAL_DATA_V0 first{}, second{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(volume, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &first, sizeof(first), &returned, nullptr));
  EXPECT_EQ(sizeof(first), returned);
  EXPECT_NE(0u, first.UsnJournalID);
  EXPECT_EQ(0x2000000u, first.MaximumSize);
  EXPECT_EQ(0x400000u, first.AllocationDelta);
  CloseHandle(volume);
  // This first read stamps the file, and the second read at the end must find that stamp still
  // valid.
  const USN usn = read_usn(file_);
  EXPECT_GT(usn, 0);
  create_journal();  // again: same journal, the file's USN still stands
  volume = open(L"\\\\.\\C:", GENERIC_READ);
  ASSERT_TRUE(DeviceIoControl(volume, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &second, sizeof(second), &returned, nullptr));
  CloseHandle(volume);
  // Had the second creation made a new id, the stamp would no longer match and the file would get
  // another USN.
  EXPECT_EQ(first.UsnJournalID, second.UsnJournalID);
  EXPECT_EQ(usn, read_usn(file_));
}

// Reads the USN after each kind of change and expects it to grow, then checks close records and a
// second file against the same counter.
TEST_F(usn_journal, every_change_of_a_file_gives_it_a_larger_usn) {
  create_journal();
  write(file_, "first");
  USN last = read_usn(file_);
  ASSERT_GT(last, 0);
  EXPECT_EQ(last, read_usn(file_)) << "an unchanged file changed its USN";

  struct change {
    const char* label;
    std::function<void()> make;
  };
  // The cases run in this order on one file and build on each other: five bytes rewritten, cut to
  // two, renamed, then four bytes appended under the new name.
  const change changes[] = {
      {"same-size write", [&] { write(file_, "FIRST"); }},
      {"truncation", [&] {
         LARGE_INTEGER at{};
         at.QuadPart = 2;
         SetFilePointerEx(file_, at, nullptr, FILE_BEGIN);
         SetEndOfFile(file_);
       }},
      {"rename", [&] { ASSERT_TRUE(MoveFileExW(L"C:\\data.bin", L"C:\\renamed.bin", 0)); }},
      {"write from outside the machine",
       [&] { std::ofstream(machine().host_c("renamed.bin"), std::ios::app) << "more"; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.label);
    c.make();
    const USN now = read_usn(file_);
    EXPECT_GT(now, last);
    // Each case is measured against the one before it, not against the first USN.
    last = now;
  }
  USN closed = 0;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), close_record(file_, closed));
  // The file has not changed since the last read, yet a close record takes a new USN and stamps
  // the file with it.
  EXPECT_GT(closed, last);
  EXPECT_EQ(closed, read_usn(file_)) << "the close record's USN is the file's USN";

  HANDLE other = open(L"C:\\other.bin", GENERIC_WRITE, CREATE_ALWAYS);
  // Files of a drive draw from one counter, so a file seen for the first time gets a USN above all
  // those given before.
  EXPECT_GT(read_usn(other), closed);
  CloseHandle(other);
}

TEST_F(usn_journal, record_names_the_file_and_needs_room) {
  create_journal();
  std::vector<BYTE> out(1088);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(file_, FSCTL_READ_FILE_USN_DATA, nullptr, 0, out.data(), 1088, &returned, nullptr));
  USN_RECORD_V2 record;
  std::memcpy(&record, out.data(), sizeof(record));
  EXPECT_EQ(returned, record.RecordLength);
  EXPECT_EQ(2, record.MajorVersion);
  // The name is taken from the raw buffer by the record's own offset and length, since the copied
  // struct does not hold all of it.
  const std::wstring name(reinterpret_cast<const wchar_t*>(out.data() + record.FileNameOffset),
                          record.FileNameLength / sizeof(wchar_t));
  EXPECT_EQ(L"data.bin", name);
  // 40 bytes is less than the fixed part of a record, so no name could make it fit.
  EXPECT_FALSE(DeviceIoControl(file_, FSCTL_READ_FILE_USN_DATA, nullptr, 0, out.data(), 40, &returned, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_FALSE(DeviceIoControl(file_, 0x12345, nullptr, 0, out.data(), 1088, &returned, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), GetLastError());
}

// Same setup without elevation. The data file still opens; the volume does not.
class usn_journal_not_elevated : public usn_journal {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = false;
    return p;
  }
};

TEST_F(usn_journal_not_elevated, volumes_open_only_for_an_elevated_administrator) {
  // Reading asks for more than attributes, so it needs an elevated administrator even though
  // nothing would be written.
  EXPECT_EQ(INVALID_HANDLE_VALUE, open(L"\\\\.\\C:", GENERIC_READ));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

}  // namespace
