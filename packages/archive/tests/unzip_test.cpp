#include "packages/archive/unzip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "packages/archive/tests/archive_writers.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/peak_memory.h"

namespace plx::packers {
namespace {

using test::TestEntry;

class UnzipTest : public plx::testing::machine_test {
 protected:
  std::wstring Write(const std::vector<TestEntry>& entries) {
    const std::string name = "z" + std::to_string(++count_) + ".zip";
    test::MakeZip(machine().host_c(name), entries);
    return L"C:\\" + std::wstring(name.begin(), name.end());
  }
  int count_ = 0;
};

TEST_F(UnzipTest, UnpacksEveryItemBelowTheTarget) {
  const std::wstring zip = Write({{"d/", "", TestEntry::kDirectory},
                                  {"d/f.txt", "eff"},
                                  {"e/g.txt", std::string(70000, 'g')},
                                  {"empty.txt", ""},
                                  {"\xc3\xa4/\xf0\x9f\x98\x80.txt", "utf"}});
  EXPECT_EQ(UnzipFileToDirectory(zip, L"C:\\x"), kUnzipOk);
  EXPECT_EQ(test::MachineFileText(L"C:\\x\\d\\f.txt"), "eff");
  EXPECT_EQ(test::MachineFileText(L"C:\\x\\e\\g.txt"), std::string(70000, 'g'));
  EXPECT_EQ(test::MachineFileText(L"C:\\x\\empty.txt"), "");
  EXPECT_EQ(test::MachineFileText(L"C:\\x\\\u00e4\\\U0001F600.txt"), "utf");
  EXPECT_EQ(UnzipFileToDirectory(zip, L"C:\\y\\"), kUnzipOk);
  EXPECT_EQ(test::MachineFileText(L"C:\\y\\d\\f.txt"), "eff");
}

// Hostile items are refused and reported even when the last item unpacks; the others still unpack.
TEST_F(UnzipTest, ItemsThatWouldLeaveTheTargetOrAreLinksAreRefusedAndReportedFirst) {
  const char* hostile[] = {"../evil.txt", "a/../../evil.txt", "/evil.txt", "C:/evil.txt", "\\\\server\\evil.txt"};
  for (const char* name : hostile) {
    SCOPED_TRACE(name);
    const std::wstring zip = Write({{"first.txt", "1"}, {name, "evil"}, {"last.txt", "2"}});
    EXPECT_EQ(UnzipFileToDirectory(zip, L"C:\\t\\inner"), kUnzipNoFile);
    EXPECT_EQ(test::MachineFileText(L"C:\\t\\inner\\first.txt"), "1");
    EXPECT_EQ(test::MachineFileText(L"C:\\t\\inner\\last.txt"), "2");
    EXPECT_FALSE(test::MachinePathExists(L"C:\\t\\evil.txt"));
    EXPECT_FALSE(test::MachinePathExists(L"C:\\evil.txt"));
  }
  const std::wstring link = Write({{"link", "C:\\Windows", TestEntry::kSymlink}, {"after.txt", "a"}});
  EXPECT_EQ(UnzipFileToDirectory(link, L"C:\\l"), kUnzipNoFile);
  EXPECT_FALSE(test::MachinePathExists(L"C:\\l\\link"));
  EXPECT_EQ(test::MachineFileText(L"C:\\l\\after.txt"), "a");
}

// The names as the archive holds them, a second of a name and a hostile one included, and nothing unpacked.
TEST_F(UnzipTest, ListingGivesEveryItemsNameInOrderWithoutUnpacking) {
  const std::wstring zip =
      Write({{"d/", "", TestEntry::kDirectory}, {"d/f.txt", "1"}, {"../up.txt", "u"}, {"D\\F.TXT", "2"}});
  std::vector<std::wstring> names = {L"left over"};
  EXPECT_EQ(ListZipItemNames(zip, names), kUnzipOk);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"d/", L"d/f.txt", L"../up.txt", L"D\\F.TXT"}));
  EXPECT_FALSE(test::MachinePathExists(L"C:\\d"));
  EXPECT_EQ(ListZipItemNames(L"C:\\missing.zip", names), kUnzipBadHandle);
  EXPECT_TRUE(names.empty());
}

TEST_F(UnzipTest, ArchivesThatCannotBeReadAreReported) {
  EXPECT_EQ(UnzipFileToDirectory(L"C:\\missing.zip", L"C:\\x"), kUnzipBadHandle);
  test::WriteMachineFile(L"C:\\plain.zip", {'n', 'o', 't', ' ', 'z', 'i', 'p'});
  EXPECT_EQ(UnzipFileToDirectory(L"C:\\plain.zip", L"C:\\x"), kUnzipBadHandle);

  // A damaged item is reported; the intact one after it still unpacks.
  const std::wstring zip = Write({{"bad.txt", std::string(5000, 'b')}, {"good.txt", "g"}});
  const std::filesystem::path host = machine().host_c("z" + std::to_string(count_) + ".zip");
  {
    std::FILE* f = std::fopen(host.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Into the compressed data of the first item, after its 30-byte local header and its name.
    std::fseek(f, 30 + 7 + 2, SEEK_SET);
    const char damage[4] = {'\x55', '\x55', '\x55', '\x55'};
    std::fwrite(damage, 1, sizeof damage, f);
    std::fclose(f);
  }
  EXPECT_EQ(UnzipFileToDirectory(zip, L"C:\\damaged"), kUnzipCorrupt);
  EXPECT_EQ(test::MachineFileText(L"C:\\damaged\\good.txt"), "g");
}

TEST_F(UnzipTest, ItemsOfTheDecodedMethodsUnpackAndOthersAreRefusedWithNothingWritten) {
  const std::string text = std::string(70000, 'b') + "end";
  TestEntry stored{"stored.txt", "kept as is"};
  stored.method = 0;
  TestEntry bzip2{"bzip2.txt", text};
  bzip2.method = 12;
  TestEntry lzma{"lzma.txt", "not lzma at all"};
  lzma.method = 14;
  TestEntry other{"other.txt", "xx"};
  other.method = 99;
  const std::wstring zip = Write({stored, {"deflate.txt", text}, bzip2, lzma, other, {"last.txt", "l"}});
  EXPECT_EQ(UnzipFileToDirectory(zip, L"C:\\m"), kUnzipMethod);
  EXPECT_EQ(test::MachineFileText(L"C:\\m\\stored.txt"), "kept as is");
  EXPECT_EQ(test::MachineFileText(L"C:\\m\\deflate.txt"), text);
  EXPECT_EQ(test::MachineFileText(L"C:\\m\\bzip2.txt"), text);
  EXPECT_FALSE(test::MachinePathExists(L"C:\\m\\lzma.txt"));
  EXPECT_FALSE(test::MachinePathExists(L"C:\\m\\other.txt"));
  EXPECT_EQ(test::MachineFileText(L"C:\\m\\last.txt"), "l");

  // A bzip2 item whose data does not give what the directory records leaves no file.
  const std::wstring damaged = Write({bzip2});
  const std::filesystem::path host = machine().host_c("z" + std::to_string(count_) + ".zip");
  {
    std::FILE* f = std::fopen(host.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 30 + 9 + 40, SEEK_SET);  // inside the stream, past the local header and the name
    const char damage[4] = {'\x55', '\x55', '\x55', '\x55'};
    std::fwrite(damage, 1, sizeof damage, f);
    std::fclose(f);
  }
  EXPECT_EQ(UnzipFileToDirectory(damaged, L"C:\\d"), kUnzipCorrupt);
  EXPECT_FALSE(test::MachinePathExists(L"C:\\d\\bzip2.txt"));
}

TEST_F(UnzipTest, AnItemIsStreamedToItsFileNotHeldInMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::wstring zip = Write({{"big.bin", std::string(48u << 20, '\0')}});
  EXPECT_EXIT(plx::testing::exit_with_peak_growth_check(
                  [&] {
                    if (UnzipFileToDirectory(zip, L"C:\\big") != kUnzipOk) std::_Exit(3);
                  },
                  16u << 20, [&] { std::filesystem::remove_all(machine().root()); }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace plx::packers
