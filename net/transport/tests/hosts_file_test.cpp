#include <string>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "platform/windows.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "net/transport/hosts_file.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

constexpr wchar_t k_hosts[] = L"C:\\Windows\\System32\\drivers\\etc\\hosts";

std::string read_hosts() {
  const auto bytes = plx::files::get_file_content(k_hosts);
  return std::string(bytes.begin(), bytes.end());
}

void write_hosts(const std::string& text) {
  plx::files::set_file_content(k_hosts, text.data(), text.size(), plx::files::content_create_always);
}

class HostsFile : public plx::testing::machine_test {};

TEST_F(HostsFile, RemovesOnlyTheLinesThatNameTheHost) {
  struct row {
    const char* name;
    std::string before;
    std::string after;
  };
  const row rows[] = {
      {"two names and a comment line",
       "10.0.0.9 other.test upd.dorad.test\n# 10.0.0.9 upd.dorad.test\n",
       "# 10.0.0.9 upd.dorad.test\n"},
      {"other case, tabs and a trailing comment",
       "127.0.0.1 localhost\n10.0.0.9\tUPD.Dorad.TEST\t# moved\n10.0.0.8 keep.test\n",
       "127.0.0.1 localhost\n10.0.0.8 keep.test\n"},
      {"CRLF lines, the name right before the CR",
       "127.0.0.1 localhost\r\n10.0.0.9 upd.dorad.test\r\n10.0.0.8 keep.test\r\n",
       "127.0.0.1 localhost\r\n10.0.0.8 keep.test\r\n"},
      {"the last line without an end",
       "10.0.0.8 keep.test\n10.0.0.9 upd.dorad.test",
       "10.0.0.8 keep.test"},
      {"a similar name and an address word stay",
       "10.0.0.9 upd.dorad.test.evil\nupd.dorad.test 10.0.0.9\n10.0.0.1 xupd.dorad.test\n",
       "10.0.0.9 upd.dorad.test.evil\nupd.dorad.test 10.0.0.9\n10.0.0.1 xupd.dorad.test\n"},
  };
  for (const row& r : rows) {
    write_hosts(r.before);
    EXPECT_TRUE(plx::downloader::RemoveHostsEntries(L"upd.dorad.test")) << r.name;
    EXPECT_EQ(read_hosts(), r.after) << r.name;
  }
}

TEST_F(HostsFile, AFileWithoutTheHostIsNotTouched) {
  write_hosts("10.0.0.8 keep.test\n");
  // A rewrite replaces the file by a rename, which gives it a new identity.
  BY_HANDLE_FILE_INFORMATION info_before{}, info_after{};
  HANDLE f = CreateFileW(k_hosts, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  GetFileInformationByHandle(f, &info_before);
  CloseHandle(f);
  EXPECT_TRUE(plx::downloader::RemoveHostsEntries(L"upd.dorad.test"));
  f = CreateFileW(k_hosts, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  GetFileInformationByHandle(f, &info_after);
  CloseHandle(f);
  EXPECT_EQ(info_before.nFileIndexLow, info_after.nFileIndexLow);
  EXPECT_EQ(info_before.nFileIndexHigh, info_after.nFileIndexHigh);
  EXPECT_EQ(read_hosts(), "10.0.0.8 keep.test\n");
}

TEST_F(HostsFile, AMissingFileIsLoggedAndAnswersFalse) {
  plx::log::testing::calls().clear();
  EXPECT_FALSE(plx::downloader::RemoveHostsEntries(L"upd.dorad.test"));
  const auto calls = plx::log::testing::calls_snapshot();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].level, plx::log::level::warning);
  EXPECT_EQ(calls[0].site.substr(0, 8), "WinHttp|");
  EXPECT_NE(calls[0].text.find("get_file_content"), std::string::npos) << calls[0].text;
}

TEST(HostsLine, ReadsTheNamesAfterTheAddress) {
  struct row {
    const char* line;
    bool names;
  };
  const row rows[] = {{"1.2.3.4 a.test upd.dorad.test", true}, {"1.2.3.4 upd.dorad.test\r", true},
                      {"#1.2.3.4 upd.dorad.test", false},       {"upd.dorad.test", false},
                      {"1.2.3.4 a.test#upd.dorad.test", false}, {"", false},
                      {" \t 1.2.3.4 \t UPD.DORAD.TEST ", true}};
  for (const row& r : rows) EXPECT_EQ(plx::downloader::HostsLineNamesHost(r.line, "upd.dorad.test"), r.names) << r.line;
}

}  // namespace
