// The submit-file reader over files built chunk by chunk: what each chunk gives, every failure's reason in
// the log, META's decoding and the lengths the file announces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "services/submission/submit_file.h"
#include "services/submission/tests/submit_file_builder.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::services::submission {
namespace {

using namespace testing;

std::size_t logged_errors(const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : log::testing::calls_snapshot()) {
    n += c.site.rfind("smpl_subm|", 0) == 0 && c.level == log::level::error && c.text.find(text) != std::string::npos;
  }
  return n;
}

class SubmitFile : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
  }
  std::wstring write(const std::string& content) {
    std::ofstream(machine().host_c("s.sub"), std::ios::binary) << content;
    return L"C:\\s.sub";
  }
};

TEST_F(SubmitFile, EveryKnownChunkFillsItsField) {
  const std::string data = "MZ-sample";
  const std::string file = sample_file(
      0, data,
      {{"VPS ", le32(0x21070301)}, {"SIZE", le32(77)}, {"PROG", le32(9)}, {"GUID", std::string("g-1\0tail", 8)},
       {"NAME", utf16(L"C:\\x\\\U0001F600.exe")}, {"VIRU", utf16(L"W32/Abc;Trojan.X")}, {"SHLD", utf16(L"file")},
       {"ADDR", utf16(L"10.0.0.1")}, {"SERV", utf16(L"srv")}, {"PROC", utf16(L"p.exe")}, {"SURL", utf16(L"u")},
       {"TRGR", utf16(L"123")}, {"TYPE", utf16(L"t")}});
  const SubmitFileHeader h = ParseSubmitFile(write(file));
  ASSERT_TRUE(h.parsed);
  EXPECT_EQ(h.submitType, 0u);
  EXPECT_EQ(h.fileSize, file.size());
  EXPECT_EQ(h.dataOffset, file.size() - data.size() - 4) << "the offset of the DATA tag itself";
  EXPECT_EQ(std::string(h.hash.begin(), h.hash.end()), hash_bytes());
  EXPECT_TRUE(h.vpsPresent);
  EXPECT_EQ(h.vps, 0x21070301u);
  EXPECT_EQ(h.size, 77u);
  EXPECT_EQ(h.prog, 9u);
  EXPECT_EQ(h.guid, "g-1") << "up to the first NUL";
  EXPECT_EQ(h.name, L"C:\\x\\\U0001F600.exe");
  EXPECT_EQ(h.viru, L"W32/Abc;Trojan.X");
  EXPECT_EQ(h.shld, L"file");
  EXPECT_EQ(h.addr, L"10.0.0.1");
  EXPECT_EQ(h.serv, L"srv");
  EXPECT_EQ(h.proc, L"p.exe");
  EXPECT_EQ(h.surl, L"u");
  EXPECT_EQ(h.trgr, 123u);
  EXPECT_EQ(h.type, L"t");
  EXPECT_FALSE(h.meta);
}

TEST_F(SubmitFile, FilesAndTheirVerdicts) {
  struct row {
    const char* what;
    std::string file;
    bool parsed;
    const char* reason;  // in the error line; null: no error line
    std::function<void(const SubmitFileHeader&)> check;
  };
  const std::string long_name = utf16(std::wstring(300, L'N'));
  const std::vector<row> rows = {
      {"three bytes", "\xFF\xA5\x70", false, "couldn't read enough bytes for a magic", nullptr},
      {"wrong magic", build({{"STYP", le32(1)}}, "ABCD"), false, "file has incorrect magic", nullptr},
      {"type 1 alone", build({{"STYP", le32(1)}}), true, nullptr,
       [](const SubmitFileHeader& h) { EXPECT_EQ(h.submitType, 1u); }},
      {"no type", build({{"HASH", hash_bytes()}}) + "DATA", false, "submit type data missing", nullptr},
      {"type 0 without data", build({{"STYP", le32(0)}, {"HASH", hash_bytes()}}), false,
       "data section not found or hash missing in submit file", nullptr},
      {"type 0 without hash", build({{"STYP", le32(0)}}) + "DATA", false,
       "data section not found or hash missing in submit file", nullptr},
      {"type of 8 bytes", build({{"STYP", le32(1) + le32(0)}}), false, "couldn't read exact size", nullptr},
      {"long name", build({{"NAME", long_name}, {"STYP", le32(2)}}), true, nullptr,
       [](const SubmitFileHeader& h) {
         EXPECT_EQ(h.name, std::wstring(260, L'N')) << "520 bytes kept";
         EXPECT_EQ(h.submitType, 2u) << "the next chunk read at its place";
       }},
      {"unknown tag", build({{"ZZZZ", "whatever"}, {"STYP", le32(4)}}), true, nullptr,
       [](const SubmitFileHeader& h) { EXPECT_EQ(h.submitType, 4u); }},
      {"text cut short", build({{"STYP", le32(1)}, {"NAME", "ab", 10}}), false, "read failed", nullptr},
      {"trigger not a number", build({{"STYP", le32(1)}, {"TRGR", utf16(L"12x")}}), true, nullptr,
       [](const SubmitFileHeader& h) { EXPECT_EQ(h.trgr, 0u); }},
      {"META announced far beyond the file", build({{"STYP", le32(1)}, {"META", std::string(180, 'm'), 0xFFFFFFF0}}),
       false, "read failed", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    log::testing::calls().clear();
    const SubmitFileHeader h = ParseSubmitFile(write(r.file));
    EXPECT_EQ(h.parsed, r.parsed);
    if (r.reason) {
      EXPECT_EQ(logged_errors(std::string("parsing C:\\s.sub failed: ") + r.reason), 1u);
    } else {
      EXPECT_EQ(logged_errors(""), 0u);
    }
    if (r.check) r.check(h);
  }
}

TEST_F(SubmitFile, AMissingFileFailsToOpen) {
  EXPECT_FALSE(ParseSubmitFile(L"C:\\none.sub").parsed);
  EXPECT_EQ(logged_errors("parsing C:\\none.sub failed: failed to open"), 1u);
}

TEST_F(SubmitFile, MetaLosesOnlyItsValueWhenDamaged) {
  struct row {
    const char* what;
    std::wstring text;
    std::optional<std::string> value;
    const char* error;  // the error line, or null
  };
  const std::string second(5, 's');
  const std::vector<row> rows = {
      {"two tokens", L"a|" + platform::from_utf8(meta_records({{1001, "v"}})), std::nullopt,
       "META field format does not match."},
      {"five characters", L"a|abcde|c", std::nullopt, nullptr},
      {"not base64", L"a|ab!d|c", std::nullopt, nullptr},
      {"record 1001 after 7", L"||a||" + platform::from_utf8(meta_records({{7, "xx"}, {1001, "wanted"}})) + L"|c",
       std::string("wanted"), nullptr},
      {"no record 1001", L"a|" + platform::from_utf8(meta_records({{7, "xx"}})) + L"|c", std::nullopt, nullptr},
      {"record runs past the end", L"a|" + platform::from_utf8(strings::Base64Encode(
                                              reinterpret_cast<const std::uint8_t*>("\xE9\x03\0\0\x09\0\0\0ab"),
                                              reinterpret_cast<const std::uint8_t*>("\xE9\x03\0\0\x09\0\0\0ab") + 10)) +
                                              L"|c",
       std::nullopt, "failed to parse META fields"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    log::testing::calls().clear();
    const SubmitFileHeader h = ParseSubmitFile(write(build({{"STYP", le32(1)}, {"META", utf16(r.text)}})));
    EXPECT_TRUE(h.parsed) << "META never fails the file";
    EXPECT_EQ(h.meta, r.value);
    EXPECT_EQ(logged_errors(""), r.error ? 1u : 0u);
    if (r.error) {
      EXPECT_EQ(logged_errors(r.error), 1u);
    }
  }
}

TEST_F(SubmitFile, ADataOffsetBeyond32BitsFailsTheParse) {
  // Sparse: two skipped chunks of 4 GiB - 1 carry the DATA tag past 32 bits.
  const std::filesystem::path host = machine().host_c("big.sub");
  {
    std::ofstream out(host, std::ios::binary);
    out << k_magic << "ZZZZ" << le32(0xFFFFFFFF);
  }
  const std::uint64_t second = 12 + 0xFFFFFFFFull;
  std::filesystem::resize_file(host, second);
  {
    std::ofstream out(host, std::ios::binary | std::ios::in);
    out.seekp(static_cast<std::streamoff>(second));
    out << "STYP" << le32(4) << le32(1) << "DATA" << "x";
  }
  EXPECT_FALSE(ParseSubmitFile(L"C:\\big.sub").parsed);
  EXPECT_EQ(logged_errors("parsing C:\\big.sub failed: data offset does not fit into 32 bits"), 1u);
}

}  // namespace
}  // namespace plx::services::submission
