// The USN cache: loading its file (malformed lines, decimal numbers, missing files), saving through a temporary
// file, recording files and telling unchanged ones, and the log entries of each failure.
#include "base/usn/usn_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/log/tests/recording_logger.h"
#include "base/root/brand.h"
#include "base/usn/usn_queries.h"
#include "framework/exceptions/exceptions.h"
#include "platform/volumes/device_usn_tracker.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/volumes/usn_journal.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::usn {
namespace {

using log::testing::calls;

struct entry_line {
  int level;
  std::string text;
  bool operator==(const entry_line&) const = default;
};

void PrintTo(const entry_line& line, std::ostream* out) { *out << line.level << " [" << line.text << "]"; }

// The cache's own log entries, in order.
std::vector<entry_line> cache_log() {
  std::vector<entry_line> lines;
  for (const auto& call : calls()) {
    if (call.site.rfind("usnca|", 0) == 0) lines.push_back({call.level, call.text});
  }
  return lines;
}

class usn_cache : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    calls().clear();
    log::testing::process_logger()->threshold = log::debug;
    std::filesystem::create_directories(machine().host_c("Cache"));
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) std::ofstream(machine().host_c(std::string("Cache/") + name)) << name;
  }
  void write_cache(const std::string& content) {
    std::ofstream(machine().host_c("Cache/usn_cache.tsv"), std::ios::binary) << content;
  }
  std::string read_host(const std::string& name) const {
    std::ifstream in(machine().host_c(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const std::wstring folder = L"C:\\Cache";
};

TEST_F(usn_cache, loads_hex_and_decimal_numbers_and_skips_files_that_are_gone) {
  write_cache(
      "TextA\t0x00000000000000ff\tC:\\Cache\\a.bin\r\n"
      "TextB\t4096\tC:\\Cache\\b.bin\r\n"
      "Gone\t0x0000000000000001\tC:\\Cache\\missing.bin\r\n"
      "Dir\t0x0000000000000001\tC:\\Cache\r\n"
      "TextC\t010\tC:\\Cache\\c.bin\tlater field\r\n");
  UsnCache cache;
  cache.Load(folder);
  const UsnCache::entries_type expected{{L"C:\\Cache\\a.bin", {L"TextA", 0xff}},
                                        {L"C:\\Cache\\b.bin", {L"TextB", 4096}},
                                        {L"C:\\Cache\\c.bin", {L"TextC", 8}}};
  EXPECT_EQ(expected, cache.entries());
  EXPECT_EQ(cache_log(), (std::vector<entry_line>{{log::info, "USN cache loaded from the disk."}}));
}

TEST_F(usn_cache, a_malformed_line_stops_loading_and_keeps_what_came_before) {
  struct malformed_case {
    const char* label;
    const char* line;
    entry_line logged;
  };
  const malformed_case cases[] = {
      {"two fields", "TextB\t0x1\r\n", {log::error, "USN cache data are malformed! (0x0000000D)"}},
      {"empty line", "\r\n", {log::error, "USN cache data are malformed! (0x0000000D)"}},
      {"not a number", "TextB\tabc\tC:\\Cache\\b.bin\r\n", {log::error, "USN cache number is malformed: 'abc'"}},
      {"negative", "TextB\t-1\tC:\\Cache\\b.bin\r\n", {log::error, "USN cache number is malformed: '-1'"}},
      {"trailing text", "TextB\t12ab\tC:\\Cache\\b.bin\r\n", {log::error, "USN cache number is malformed: '12ab'"}},
      {"out of range", "TextB\t0x10000000000000000\tC:\\Cache\\b.bin\r\n", {log::error, "stoull"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    calls().clear();
    write_cache(std::string("TextA\t0x0000000000000002\tC:\\Cache\\a.bin\r\n") + c.line +
                "TextC\t0x0000000000000003\tC:\\Cache\\c.bin\r\n");
    UsnCache cache;
    cache.Load(folder);
    EXPECT_EQ(cache.entries(), (UsnCache::entries_type{{L"C:\\Cache\\a.bin", {L"TextA", 2}}}));
    EXPECT_EQ(cache_log(), std::vector<entry_line>{c.logged});
  }
}

TEST_F(usn_cache, loading_without_a_cache_file_changes_nothing_and_logs_nothing) {
  UsnCache cache;
  cache.Load(folder);
  std::filesystem::create_directories(machine().host_c("Cache/Dir/usn_cache.tsv"));
  cache.Load(L"C:\\Cache\\Dir");
  cache.Load(L"C:\\Nowhere");
  EXPECT_TRUE(cache.entries().empty());
  EXPECT_TRUE(cache_log().empty());
}

TEST_F(usn_cache, saves_in_path_order_through_a_temporary_file_and_reloads) {
  write_cache(
      "z\t0x0000000000000010\tC:\\Cache\\c.bin\r\n"
      "Gone\t0x0000000000000001\tC:\\Cache\\missing.bin\r\n"
      "\xC3\xA9t\xC3\xA9\t0xABCDEF0123456789\tC:\\Cache\\a.bin\r\n");
  UsnCache cache;
  cache.Load(folder);
  calls().clear();
  cache.Save(folder);
  EXPECT_EQ(read_host("Cache/usn_cache.tsv"),
            "\xC3\xA9t\xC3\xA9\t0xabcdef0123456789\tC:\\Cache\\a.bin\r\n"
            "z\t0x0000000000000010\tC:\\Cache\\c.bin\r\n");
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("Cache/usn_cache.tsv.tmp")));
  EXPECT_EQ(cache_log(), (std::vector<entry_line>{{log::info, "USN cache successfully saved to the disk."}}));

  UsnCache reloaded;
  reloaded.Load(folder);
  EXPECT_EQ(cache.entries(), reloaded.entries());
}

TEST_F(usn_cache, a_failed_move_keeps_the_old_file_and_the_new_content_in_the_temporary_one) {
  write_cache("old\t0x0000000000000001\tC:\\Cache\\a.bin\r\n");
  UsnCache cache;
  cache.Load(folder);
  std::filesystem::remove(machine().host_c("Cache/usn_cache.tsv"));
  write_cache("kept\t0x0000000000000001\tC:\\Cache\\b.bin\r\n");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\Cache\\usn_cache.tsv", FILE_ATTRIBUTE_READONLY));
  calls().clear();
  cache.Save(folder);
  EXPECT_EQ(read_host("Cache/usn_cache.tsv"), "kept\t0x0000000000000001\tC:\\Cache\\b.bin\r\n");
  EXPECT_EQ(read_host("Cache/usn_cache.tsv.tmp"), "old\t0x0000000000000001\tC:\\Cache\\a.bin\r\n");
  EXPECT_EQ(cache_log(), (std::vector<entry_line>{{log::error, "Unable to save USN cache to the disk! (0x00000005)"}}));
}

TEST_F(usn_cache, recorded_files_stay_unchanged_until_they_change) {
  const std::wstring path = L"C:\\Cache\\a.bin";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  UsnCache cache;
  // The volume has no journal yet: the first query creates it and fails.
  cache.UpdateFile(path, file, L"ABC", false);
  EXPECT_TRUE(cache.entries().empty());
  EXPECT_EQ(cache_log(), (std::vector<entry_line>{
                             {log::notice, "Unable to get USN of the file 'C:\\Cache\\a.bin'! (0x0000049B)"}}));
  calls().clear();
  cache.UpdateFile(path, file, L"ABC", false);
  ASSERT_EQ(1u, cache.entries().size());
  EXPECT_TRUE(cache_log().empty());

  EXPECT_TRUE(cache.IsUnchanged(path, L"abc"));
  EXPECT_FALSE(cache.IsUnchanged(path, L"abd"));
  EXPECT_FALSE(cache.IsUnchanged(L"C:\\Cache\\A.bin", L"ABC")) << "paths compare with letter case";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "x", 1, &written, nullptr));
  EXPECT_FALSE(cache.IsUnchanged(path, L"ABC"));
  CloseHandle(file);
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  EXPECT_FALSE(cache.IsUnchanged(path, L"ABC"));
}

TEST_F(usn_cache, update_failures_are_logged_and_store_nothing) {
  UsnCache cache;
  cache.UpdateFile(L"C:\\Cache\\missing.bin", INVALID_HANDLE_VALUE, L"t", false);
  EXPECT_TRUE(cache.entries().empty());
  EXPECT_EQ(cache_log(), (std::vector<entry_line>{
                             {log::error, "Unable to open file 'C:\\Cache\\missing.bin'! (0x00000002)"}}));
}

TEST_F(usn_cache, marking_trusted_without_the_tracker_driver_does_nothing) {
  const std::wstring path = L"C:\\Cache\\b.bin";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  EXPECT_NO_THROW(MarkFileTrusted(file));
  UsnCache cache;
  cache.UpdateFile(path, file, L"t", true);  // creates the journal
  calls().clear();
  cache.UpdateFile(path, file, L"t", true);
  EXPECT_EQ(1u, cache.entries().size());
  EXPECT_TRUE(cache_log().empty());
  CloseHandle(file);
}

class usn_cache_tracker : public usn_cache {
 protected:
  void SetUp() override {
    usn_cache::SetUp();
    wchar_t name[17];
    root::MakeBrandedName(root::BrandPrefix(), name, 17, L"USNTracker");
    name_ = name;
    platform::register_device(name_, device_);
    file_ = CreateFileW(L"C:\\Cache\\c.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file_);
    UsnCache warm_up;
    warm_up.UpdateFile(L"C:\\Cache\\c.bin", file_, L"t", false);  // creates the journal
    calls().clear();
  }
  void TearDown() override {
    CloseHandle(file_);
    platform::unregister_device(name_);
    usn_cache::TearDown();
  }
  std::shared_ptr<platform::usn_tracker_device> device_ = std::make_shared<platform::usn_tracker_device>();
  std::wstring name_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(usn_cache_tracker, marks_the_file_of_the_handle_and_reports_driver_failures) {
  UsnCache cache;
  cache.UpdateFile(L"C:\\Cache\\c.bin", file_, L"t", true);
  ASSERT_EQ(1u, device_->requests().size());
  EXPECT_EQ(platform::usn_tracker_device::k_mark_by_handle, device_->requests()[0].code);
  EXPECT_TRUE(cache_log().empty());

  device_->fail(platform::usn_tracker_device::k_mark_by_handle, ERROR_ACCESS_DENIED);
  cache.UpdateFile(L"C:\\Cache\\c.bin", file_, L"t2", true);
  EXPECT_EQ(L"t2", cache.entries().at(L"C:\\Cache\\c.bin").text) << "the USN is kept when only the mark fails";
  device_->refuse_open(ERROR_ACCESS_DENIED);
  cache.UpdateFile(L"C:\\Cache\\c.bin", file_, L"t3", true);
  EXPECT_EQ(cache_log(), (std::vector<entry_line>{
                             {log::error, "Unable to set trusted flag to USN! (0x00000005)"},
                             {log::error, "Unable to open USN driver! (0x00000005)"}}));
}

}  // namespace
}  // namespace plx::usn
