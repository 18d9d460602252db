#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ini/ini_file.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::ini::ini_encoding;
using plx::ini::ini_file;

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const std::wstring k_path = L"C:\\ProgramData\\Dorad\\setup.ini";

class IniFile : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    std::filesystem::create_directories(folder());
  }
  std::filesystem::path folder() const { return machine().host_c("ProgramData/Dorad"); }
  std::filesystem::path host() const { return folder() / "setup.ini"; }

  void put(const std::string& bytes) const {
    std::ofstream(host(), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string content() const {
    std::ifstream in(host(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder())) names.push_back(e.path().filename());
    return names;
  }
  static HANDLE open(const std::wstring& path, DWORD share = k_share_all) {
    return CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  static std::string read_all(HANDLE h) {
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    std::string text(4096, '\0');
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
    text.resize(n);
    return text;
  }
};

std::string utf16(const std::string& ascii, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

TEST_F(IniFile, LoadChangeAndSaveKeepTheFileEncoding) {
  const std::string text = "[Common]\r\nEdition=3\r\n";
  const std::string after = "\r\n[Common]\r\nEdition=4\r\n";
  struct row {
    const char* what;
    std::string original;
    ini_encoding encoding;
    std::string saved;
  };
  const row rows[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF" + text, ini_encoding::utf8, "\xEF\xBB\xBF" + after},
      {"UTF-8 without mark", text, ini_encoding::utf8, "\xEF\xBB\xBF" + after},
      {"UTF-16LE", utf16(text, false), ini_encoding::utf16_le, utf16(after, false)},
      {"UTF-16BE", utf16(text, true), ini_encoding::utf16_be, utf16(after, true)},
  };
  for (const auto& r : rows) {
    put(r.original);
    ini_file f;
    SetLastError(12345);
    ASSERT_TRUE(f.load(k_path)) << r.what << " " << GetLastError();
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(f.encoding(), r.encoding) << r.what;
    EXPECT_EQ(f.find_section(L"common").get_int(L"EDITION", 0), 3) << r.what;
    f.get_section(L"Common").SetInt(L"edition", 4);
    ASSERT_TRUE(f.save(k_path)) << r.what << " " << GetLastError();
    EXPECT_EQ(content(), r.saved) << r.what;
  }
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"setup.ini"});  // no copy left behind
}

TEST_F(IniFile, LoadFailuresLeaveTheTreeAndNameTheError) {
  std::filesystem::create_directories(folder() / "adir");
  struct row {
    std::wstring path;
    DWORD error;
  };
  const row rows[] = {
      {L"C:\\ProgramData\\Dorad\\missing.ini", ERROR_FILE_NOT_FOUND},
      {L"C:\\ProgramData\\NoSuchFolder\\setup.ini", ERROR_PATH_NOT_FOUND},
      {L"C:\\ProgramData\\Dorad\\adir", ERROR_ACCESS_DENIED},
      {L"C:\\ProgramData\\Dorad\\bad|name.ini", ERROR_INVALID_NAME},
  };
  for (const auto& r : rows) {
    ini_file f;
    f.get_section(L"kept").set_string(L"k", L"v");
    EXPECT_FALSE(f.load(r.path));
    EXPECT_EQ(GetLastError(), r.error);
    EXPECT_EQ(f.find_section(L"kept").get_string(L"k", L""), L"v");
  }

  // 2 GiB and more are refused before anything is read (the file is sparse on the host).
  put("");
  std::filesystem::resize_file(host(), 0x80000000ull);
  ini_file f;
  EXPECT_FALSE(f.load(k_path));
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);

  // A header nested deeper than the limit: the file is damaged, and the tree read before stays.
  std::string deep = "s";
  for (std::size_t i = 0; i < plx::ini::k_max_section_depth; ++i) deep += ".s";
  put("[" + deep + "]\r\nk=v\r\n");
  ini_file damaged;
  damaged.get_section(L"kept").set_string(L"k", L"v");
  EXPECT_FALSE(damaged.load(k_path));
  EXPECT_EQ(GetLastError(), ERROR_FILE_CORRUPT);
  EXPECT_EQ(damaged.find_section(L"kept").get_string(L"k", L""), L"v");
}

TEST_F(IniFile, ASaveRemovesTheCopiesItsOwnKilledSavesLeftAndNothingElse) {
  put("[s]\r\nk=1\r\n");
  const std::vector<std::string> leftovers = {"setup.ini.~0000ABCD.tmp", "SETUP.INI.~12345678.TMP"};
  // Another program's temporary files, names of the pattern's shape that are not of it, and a copy in use.
  const std::vector<std::string> others = {"iniA1B2.tmp", "other.ini.~0000ABCD.tmp", "setup.ini.~XYZ.tmp",
                                           "setup.ini.~0000ABCD.tmp.bak", "setup.ini.~123456789.tmp",
                                           "setup.ini.~00000001.tmp"};
  for (const auto& name : leftovers) std::ofstream(folder() / name) << "partial";
  for (const auto& name : others) std::ofstream(folder() / name) << "theirs";
  const HANDLE in_use = CreateFileW(L"C:\\ProgramData\\Dorad\\setup.ini.~00000001.tmp", GENERIC_WRITE | DELETE,
                                    k_share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in_use, INVALID_HANDLE_VALUE);
  ini_file f;
  f.get_section(L"s").set_string(L"k", L"2");
  ASSERT_TRUE(f.save(k_path)) << GetLastError();
  CloseHandle(in_use);
  std::vector<std::string> expected = others;
  expected.push_back("setup.ini");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> left = folder_entries();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, expected);
  ini_file saved;
  ASSERT_TRUE(saved.load(k_path));
  EXPECT_EQ(saved.find_section(L"s").get_string(L"k", L""), L"2");
}

TEST_F(IniFile, SaveReplacesTheFileWholeAndKeepsItsAttributes) {
  put("[old]\r\nk=1\r\n");
  SetFileAttributesW(k_path.c_str(), FILE_ATTRIBUTE_HIDDEN);
  HANDLE reader = open(k_path);  // an earlier reader keeps the content it opened
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);

  ini_file f;
  f.set_encoding(ini_encoding::utf8);
  f.get_section(L"new").set_string(L"k", L"2");
  ASSERT_TRUE(f.save(k_path)) << GetLastError();
  EXPECT_EQ(read_all(reader), "[old]\r\nk=1\r\n");
  CloseHandle(reader);
  EXPECT_EQ(content(), "\xEF\xBB\xBF\r\n[new]\r\nk=2\r\n");
  EXPECT_TRUE(GetFileAttributesW(k_path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"setup.ini"});

  // A reader that forbids deletion keeps the name; the content is then rewritten in place.
  HANDLE pinned = open(k_path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(pinned, INVALID_HANDLE_VALUE);
  f.get_section(L"new").set_string(L"k", L"3");
  ASSERT_TRUE(f.save(k_path)) << GetLastError();
  EXPECT_EQ(read_all(pinned), "\xEF\xBB\xBF\r\n[new]\r\nk=3\r\n");
  CloseHandle(pinned);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"setup.ini"});
}

TEST_F(IniFile, AFailedSaveCreatesTheFileButWritesNothing) {
  ini_file f;
  f.get_section(L"s").set_string(L"k", L"v");
  f.set_encoding(static_cast<ini_encoding>(7));
  EXPECT_FALSE(f.save(k_path));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(std::filesystem::exists(host()));
  EXPECT_EQ(content(), "");

  put("[s]\r\nk=old\r\n");
  EXPECT_FALSE(f.save(k_path));
  EXPECT_EQ(content(), "[s]\r\nk=old\r\n");

  EXPECT_FALSE(f.save(L"C:\\ProgramData\\NoSuchFolder\\setup.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(IniFile, HandleFormsReadAndRewriteFromTheStart) {
  put("[s]\r\nk=a much longer value than the one written back\r\n");
  HANDLE h = CreateFileW(k_path.c_str(), GENERIC_READ | GENERIC_WRITE, k_share_all, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFilePointer(h, 7, nullptr, FILE_BEGIN);
  ini_file f;
  ASSERT_TRUE(f.load_from_handle(h));
  EXPECT_EQ(f.find_section(L"s").get_string(L"k", L""), L"a much longer value than the one written back");
  f.get_section(L"s").set_string(L"k", L"short");
  ASSERT_TRUE(f.save_to_handle(h));
  EXPECT_EQ(content(), "\xEF\xBB\xBF\r\n[s]\r\nk=short\r\n");
  f.get_section(L"s").set_string(L"k", L"shorter?");
  ASSERT_TRUE(f.write_to(h));
  EXPECT_EQ(content(), "\xEF\xBB\xBF\r\n[s]\r\nk=shorter?\r\n");
  CloseHandle(h);

  // A handle without write access: the caught form reports, the throwing form throws.
  HANDLE read_only = open(k_path);
  EXPECT_FALSE(f.save_to_handle(read_only));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_THROW(f.write_to(read_only), plx::exceptions::error);
  CloseHandle(read_only);
  EXPECT_FALSE(f.load_from_handle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
