#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/ini/ini_values.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "tests/support/machine_fixture.h"

namespace {

const std::wstring k_path = L"C:\\Setup\\Stats.ini";

class IniValues : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    std::filesystem::create_directories(machine().host_c("Setup"));
  }
  std::filesystem::path host() const { return machine().host_c("Setup/Stats.ini"); }
  void put(const std::string& bytes) const { std::ofstream(host(), std::ios::binary | std::ios::trunc) << bytes; }
  std::string content() const {
    std::ifstream in(host(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The file's index: a write replaces the file, an untouched file keeps its index.
  static std::uint64_t file_index() {
    HANDLE h = CreateFileW(k_path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  }
};

TEST_F(IniValues, ReadsGiveTheValueOrTheDefaultWithTheReason) {
  put("[Common]\r\nEdition=12\r\nBig=-8000000000\r\nName=Dorad\r\n[product.groups]\r\nav=1\r\n");
  struct row {
    const char* what;
    std::wstring path, section, key;
    std::int32_t int32;
    std::int64_t int64;
    std::wstring text;
    DWORD error;
  };
  const row rows[] = {
      {"number", k_path, L"common", L"edition", 12, 12, L"12", ERROR_SUCCESS},
      {"nested section", k_path, L"Product.Groups", L"AV", 1, 1, L"1", ERROR_SUCCESS},
      {"64-bit only", k_path, L"Common", L"Big", -1, -8000000000, L"-8000000000", ERROR_SUCCESS},
      {"missing key", k_path, L"Common", L"Nope", -1, 0, L"dflt", ERROR_PATH_NOT_FOUND},
      {"missing section", k_path, L"Other", L"Edition", -1, 0, L"dflt", ERROR_PATH_NOT_FOUND},
      {"missing file", L"C:\\Setup\\none.ini", L"Common", L"Edition", -1, 0, L"dflt", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(plx::ini::read_int(r.path, r.section, r.key, -1), r.int32) << r.what;
    EXPECT_EQ(GetLastError(), r.int32 == -1 && r.error == ERROR_SUCCESS ? ERROR_INVALID_DATATYPE : r.error)
        << r.what;
    EXPECT_EQ(plx::ini::read_int64(r.path, r.section, r.key), r.int64) << r.what;
    EXPECT_EQ(GetLastError(), r.error) << r.what;
    EXPECT_EQ(plx::ini::read_string(r.path, r.section, r.key, L"dflt"), r.text) << r.what;
    EXPECT_EQ(GetLastError(), r.error) << r.what;
  }
  EXPECT_EQ(plx::ini::read_int(k_path, L"Common", L"Name", 5), 5);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATATYPE);
}

TEST_F(IniValues, WritesTouchTheFileOnlyForANewValue) {
  struct row {
    const char* what;
    const char* before;
    bool as_number;
    std::int64_t number;
    const wchar_t* text;
    bool written;
  };
  const row rows[] = {
      {"same number", "[Setup]\r\nbytes=5\r\n", true, 5, nullptr, false},
      {"same number, other spelling", "[setup]\r\nBYTES=+05\r\n", true, 5, nullptr, false},
      {"other number", "[Setup]\r\nbytes=5\r\n", true, 6, nullptr, true},
      {"zero over text", "[Setup]\r\nbytes=abc\r\n", true, 0, nullptr, true},
      {"missing key", "[Setup]\r\nother=1\r\n", true, 0, nullptr, true},
      {"same text", "[Setup]\r\nbytes=Abc\r\n", false, 0, L"Abc", false},
      {"text differing in case", "[Setup]\r\nbytes=Abc\r\n", false, 0, L"abc", true},
  };
  for (const auto& r : rows) {
    put(r.before);
    const std::uint64_t index = file_index();
    SetLastError(12345);
    const bool ok = r.as_number ? plx::ini::write_int64(k_path, L"Setup", L"bytes", r.number)
                                : plx::ini::write_string(k_path, L"Setup", L"bytes", r.text);
    EXPECT_TRUE(ok) << r.what;
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << r.what;
    EXPECT_EQ(file_index() != index, r.written) << r.what;
    if (r.written) {
      const std::wstring expected = r.as_number ? std::to_wstring(r.number) : r.text;
      EXPECT_EQ(plx::ini::read_string(k_path, L"Setup", L"bytes", L"?"), expected) << r.what;
    } else {
      EXPECT_EQ(content(), r.before) << r.what;
    }
  }
}

TEST_F(IniValues, WritesCreateFileAndSectionsAndKeepTheEncoding) {
  ASSERT_TRUE(plx::ini::write_int64(k_path, L"Setup.Stage", L"tspan", -42));
  EXPECT_EQ(content(), "\xEF\xBB\xBF\r\n[Setup]\r\n\r\n[Setup.Stage]\r\ntspan=-42\r\n");

  put(std::string("\xFF\xFE[\0a\0]\0", 8));
  ASSERT_TRUE(plx::ini::write_string(k_path, L"a", L"k", L"\u00e9"));
  EXPECT_EQ(content(), std::string("\xFF\xFE\r\0\n\0[\0a\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0", 26));

  EXPECT_FALSE(plx::ini::write_int64(L"C:\\NoSuchFolder\\Stats.ini", L"Setup", L"k", 1));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(machine().host_c("Setup")), {}), 1);
}

}  // namespace
