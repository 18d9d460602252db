/*
 * Checks how private profile (INI) files are written and read, down to the exact bytes. The
 * helpers put() and bytes() reach the host file behind a C: path directly, so a test can seed a
 * file, let the API edit or read it, and compare the result without relying on the API itself. The
 * writing tests cover updates, deletions, encodings and refused calls; the last one reads numbers
 * from a table of cases.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/machine/profile_strings/profile_strings.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

class ProfileStrings : public plx::testing::machine_test {
 protected:
  // Binary mode keeps line ends and byte order marks as they are on disk. A file that cannot be
  // opened reads as an empty string.
  std::string bytes(const std::string& relative) const {
    std::ifstream in(machine().host_c(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces the whole file if it exists; the directory must be there already, since ofstream
  // creates none.
  void put(const std::string& relative, const std::string& content) const {
    std::ofstream(machine().host_c(relative), std::ios::binary) << content;
  }
};

TEST_F(ProfileStrings, CreatesAndUpdatesSectionsAndKeys) {
  const wchar_t* file = L"C:\\ProgramData\\stats.ini";
  // One call creates the file, the section and the key.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Stats", L"Runs", L"1", file));
  EXPECT_EQ(bytes("ProgramData/stats.ini"), "[Stats]\r\nRuns=1\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(L"stats", L"RUNS", L"2", file));  // names compare case-insensitively
  ASSERT_TRUE(WritePrivateProfileStringW(L"Stats", L"Fails", L"0", file));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Other", L"K", L"v", file));
  // An update rewrites the key in the spelling of the latest call, so Runs became RUNS, while the
  // section header keeps its first spelling. The new key Fails goes to the end of its section, and
  // the new section to the end of the file.
  EXPECT_EQ(bytes("ProgramData/stats.ini"), "[Stats]\r\nRUNS=2\r\nFails=0\r\n[Other]\r\nK=v\r\n");
  // A null value deletes the key, and a null key, as further down, deletes the section with its
  // entries.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Stats", L"Runs", nullptr, file));
  EXPECT_EQ(bytes("ProgramData/stats.ini"), "[Stats]\r\nFails=0\r\n[Other]\r\nK=v\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(L"Stats", nullptr, nullptr, file));
  EXPECT_EQ(bytes("ProgramData/stats.ini"), "[Other]\r\nK=v\r\n");
  // Removing what is not there changes nothing and succeeds.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Missing", L"K", nullptr, file));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Missing", nullptr, nullptr, L"C:\\ProgramData\\absent.ini"));
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("ProgramData/absent.ini")));
}

TEST_F(ProfileStrings, KeepsOtherLinesAndAddsAfterTheSectionsLastEntry) {
  // Seeds bare LF line ends, blanks around an equals sign and a last line without an end, to show
  // what a write normalises.
  put("ProgramData/a.ini", "; comment\n[One]\nx = 1\n\n[Two]\ny=2");
  ASSERT_TRUE(WritePrivateProfileStringW(L"One", L"z", L"3", L"C:\\ProgramData\\a.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(L"one", L"X", L"9", L"C:\\ProgramData\\a.ini"));
  // z=3 lands after the section's last entry and before the blank line that separates it from
  // [Two]. The line "x = 1" is replaced as a whole, so its blanks go, and the lines come out with
  // CR LF, including the unfinished last one.
  EXPECT_EQ(bytes("ProgramData/a.ini"), "; comment\r\n[One]\r\nX=9\r\nz=3\r\n\r\n[Two]\r\ny=2\r\n");
}

TEST_F(ProfileStrings, Utf16FilesStayUtf16AndAnsiFilesUseTheCodePage) {
  // The emoji has no place in code page 1252 and takes two UTF-16 units, so the value survives
  // only if the file really stays UTF-16.
  const std::wstring value = L"caf\u00E9 \U0001F600";
  const auto image = plx::platform::to_utf16le(L"[S]\r\n");
  // FF FE is the UTF-16LE byte order mark. It has to be seeded, because a file the API creates
  // itself is ANSI, as n.ini shows below.
  put("ProgramData/u.ini", "\xFF\xFE" + std::string(image.begin(), image.end()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", value.c_str(), L"C:\\ProgramData\\u.ini"));
  const std::string written = bytes("ProgramData/u.ini");
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(plx::platform::from_utf16le(reinterpret_cast<const std::uint8_t*>(written.data()) + 2,
                                        written.size() - 2),
            L"[S]\r\nk=" + value + L"\r\n");

  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"caf\u00E9", L"C:\\ProgramData\\n.ini"));
  EXPECT_EQ(bytes("ProgramData/n.ini"), "[S]\r\nk=caf\xE9\r\n");  // code page 1252
}

TEST_F(ProfileStrings, PlacesAndFailures) {
  // A file name without a directory means the Windows directory.
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"v", L"bare.ini"));
  EXPECT_EQ(bytes("Windows/bare.ini"), "[S]\r\nk=v\r\n");
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", L"C:\\NoSuchDir\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Clears the path error of the call before, so that the code checked next must come from this
  // one.
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, L"k", L"v", L"C:\\ProgramData\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Without a section name the call is refused even when there is nothing to write, and neither
  // refusal creates the file.
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, L"C:\\ProgramData\\x.ini"));
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("ProgramData/x.ini")));
}

TEST_F(ProfileStrings, ReadsNumbersWithTheFileRules) {
  put("ProgramData/n.ini",
      "[Common]\r\nFirstInstall=1\r\n  offerevent =  2 \r\nStatus=-1\r\nHex=0x1F\r\nText=12abc\r\n"
      "Word=abc\r\nEmpty=\r\nTwice=3\r\nTwice=4\r\nBig=4294967295\r\n; Comment=7\r\n[Other]\r\nOnly=5\r\n");
  const auto image = plx::platform::to_utf16le(L"[Common]\r\nFirstInstall=8\r\n");
  put("ProgramData/u.ini", "\xFF\xFE" + std::string(image.begin(), image.end()));
  put("Windows/bare.ini", "[S]\nk=6\n");
  struct Row {
    const wchar_t* file;
    const wchar_t* section;
    const wchar_t* key;
    INT def;
    UINT expected;
  };
  const wchar_t* n = L"C:\\ProgramData\\n.ini";
  // A value that is present but starts with no digit gives 0 (Word), while an empty value gives
  // the default (Empty), and the first of two equal keys wins (Twice gives 3). Results are
  // unsigned: -1 comes back as 0xFFFFFFFF whether it stood in the file or was the default. In the
  // UTF-16 file the section is found behind the byte order mark.
  const Row rows[] = {
      {n, L"Common", L"FirstInstall", 9, 1},
      {n, L"COMMON", L"OfferEvent", 9, 2},  // names without regard to case, blanks around them ignored
      {n, L"Common", L"Status", 9, 0xFFFFFFFFu},
      {n, L"Common", L"Hex", 9, 31},
      {n, L"Common", L"Text", 9, 12},  // up to the first other character
      {n, L"Common", L"Word", 9, 0},
      {n, L"Common", L"Empty", 9, 9},
      {n, L"Common", L"Twice", 9, 3},
      {n, L"Common", L"Big", 9, 4294967295u},
      {n, L"Common", L"Comment", 9, 9},
      {n, L"Common", L"Only", -1, 0xFFFFFFFFu},  // the key of another section is not this one's
      {n, L"Missing", L"FirstInstall", 7, 7},
      {L"C:\\ProgramData\\absent.ini", L"Common", L"FirstInstall", 7, 7},
      {L"C:\\ProgramData\\u.ini", L"Common", L"FirstInstall", 0, 8},
      {L"bare.ini", L"S", L"k", 0, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(plx::platform::to_utf8(std::wstring(row.file) + L" " + row.key));
    EXPECT_EQ(GetPrivateProfileIntW(row.section, row.key, row.def, row.file), row.expected);
  }
  // A file held without sharing cannot be read: the default.
  HANDLE held = CreateFileW(n, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The file says 1, so an answer of 5 can only be the default.
  EXPECT_EQ(GetPrivateProfileIntW(L"Common", L"FirstInstall", 5, n), 5u);
  CloseHandle(held);
}

}  // namespace
