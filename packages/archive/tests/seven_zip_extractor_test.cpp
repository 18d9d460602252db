/*
 * Runs the 7z extractor over archives that are built in the test, written to the machine's drive
 * and opened by path. The tests go through the public calls and then read the extracted files
 * back, or compare the exception's text. They cover listing order, lookup, names outside ASCII,
 * the number of passes, refused entries, damaged input and memory use.
 */
#include "packages/archive/seven_zip_extractor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "packages/archive/tests/archive_writers.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/peak_memory.h"

namespace plx::packers {
namespace {

using test::TestEntry;

// Returns a marker instead of failing, so a call that wrongly succeeds shows up as a text
// mismatch. Other exception types pass through.
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const extractor_exception& e) {
    return e.what();
  }
  return "<nothing thrown>";
}

class SevenZipTest : public plx::testing::machine_test {
 protected:
  // The counter gives every archive its own name (a1.7z, a2.7z), so one test can write several
  // without replacing a file that is still open.
  std::wstring Write(const std::vector<TestEntry>& entries, bool solid = true) {
    const std::wstring path = L"C:\\a" + std::to_wstring(++count_) + L".7z";
    test::WriteMachineFile(path, test::Make7z(entries, solid));
    return path;
  }
  int count_ = 0;
};

// "a/sub" has no entry of its own, so extracting c.txt depends on missing parent folders being
// made. top.txt, at 100000 bytes, is larger than the 65536-byte block in Decode and needs more
// than one.
const std::vector<TestEntry> kTree = {
    {"a", "", TestEntry::kDirectory},
    {"a/b.txt", "bee"},
    {"a/sub/c.txt", "sea"},
    {"top.txt", std::string(100000, 't')},
};

TEST_F(SevenZipTest, ListsEntriesWithBackslashesAndFolderSeparators) {
  seven_zip_extractor archive(Write(kTree));
  // In the archive's order: the writer stores the folder, which has no data, after the files.
  EXPECT_EQ(archive.GetEntries(), (std::vector<std::wstring>{L"a\\b.txt", L"a\\sub\\c.txt", L"top.txt", L"a\\"}));
}

TEST_F(SevenZipTest, ExtractsAllOneFileOneFolderAndIntoMemory) {
  seven_zip_extractor archive(Write(kTree));
  // The entry for "a\" comes last in this archive, so its files are written before the folder's
  // own entry is reached.
  archive.ExtractAll(L"C:\\all");
  EXPECT_EQ(test::MachineFileText(L"C:\\all\\a\\b.txt"), "bee");
  EXPECT_EQ(test::MachineFileText(L"C:\\all\\a\\sub\\c.txt"), "sea");
  EXPECT_EQ(test::MachineFileText(L"C:\\all\\top.txt"), std::string(100000, 't'));

  // The lookup accepts "/" for "\", and the folder "C:\one" does not exist beforehand.
  archive.ExtractToFile(L"a/b.txt", L"C:\\one\\copy.txt");
  EXPECT_EQ(test::MachineFileText(L"C:\\one\\copy.txt"), "bee");
  // A folder goes with everything below it, relative to the folder.
  archive.ExtractToFile(L"a\\", L"C:\\F");
  EXPECT_EQ(test::MachineFileText(L"C:\\F\\b.txt"), "bee");
  EXPECT_EQ(test::MachineFileText(L"C:\\F\\sub\\c.txt"), "sea");
  EXPECT_FALSE(test::MachinePathExists(L"C:\\F\\top.txt"));

  // Letter case differs from the stored name, which the lookup must ignore.
  const auto bytes = archive.ExtractToBuffer(L"A\\SUB\\C.TXT");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "sea");
}

TEST_F(SevenZipTest, NamesOutsideAsciiReadTheSameUnderTheCLocale) {
  // This is a precondition: under a UTF-8 process locale the names would convert anyway and the
  // test would prove nothing.
  ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  seven_zip_extractor archive(Write({{"\xc3\xa4/\xf0\x9f\x98\x80.txt", "utf"}, {"\xe6\x97\xa5\xe6\x9c\xac.txt", "jp"},
                                     {"plain.txt", "p"}}));
  EXPECT_EQ(archive.GetEntries(),
            (std::vector<std::wstring>{L"\u00e4\\\U0001F600.txt", L"\u65e5\u672c.txt", L"plain.txt"}));
  archive.ExtractAll(L"C:\\names");
  EXPECT_EQ(test::MachineFileText(L"C:\\names\\\u00e4\\\U0001F600.txt"), "utf");
  EXPECT_EQ(test::MachineFileText(L"C:\\names\\\u65e5\u672c.txt"), "jp");
  EXPECT_EQ(test::MachineFileText(L"C:\\names\\plain.txt"), "p");
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the process locale is left alone";
}

TEST_F(SevenZipTest, RefusesWhatItCannotFindOrPutIntoMemory) {
  seven_zip_extractor archive(Write(kTree));
  // The messages quote the path as the caller gave it, including the trailing separator.
  EXPECT_EQ(MessageOf([&] { archive.ExtractToBuffer(L"a\\"); }),
            "Path \"a\\\" is a directory, cannot extract to buffer");
  EXPECT_EQ(MessageOf([&] { archive.ExtractToFile(L"a\\missing.txt", L"C:\\m.txt"); }),
            "Path \"a\\missing.txt\" does not exist in the archive");
  EXPECT_EQ(MessageOf([&] { archive.ExtractToBuffer(L"nothing"); }), "Path \"nothing\" does not exist in the archive");
}

TEST_F(SevenZipTest, EntriesTakenInOrderAreDecodedInOnePass) {
  seven_zip_extractor archive(Write(kTree));
  // Listing has used one pass and left the reader at the end. The first extraction therefore
  // starts pass two, which also serves indexes 1 and 2. Going back to index 0 starts pass three.
  const std::size_t listed = archive.archive().passes();
  archive.ExtractToBuffer(L"a\\b.txt");
  archive.ExtractToBuffer(L"a\\sub\\c.txt");
  archive.ExtractToBuffer(L"top.txt");
  EXPECT_EQ(archive.archive().passes(), listed + 1);
  // An entry behind the reader starts from the archive's beginning again.
  const auto again = archive.ExtractToBuffer(L"a\\b.txt");
  EXPECT_EQ(std::string(again.begin(), again.end()), "bee");
  EXPECT_EQ(archive.archive().passes(), listed + 2);
}

// In the first four archives a good file stands before the bad one, so checking entry by entry
// while writing would leave ok.txt behind. From "C:\target\inner", both ".." paths would land at
// "C:\target\evil.txt"; the rooted and drive paths point at "C:\evil.txt".
TEST_F(SevenZipTest, EntriesThatWouldLeaveTheTargetOrAreLinksAreNeverWritten) {
  const std::vector<std::vector<TestEntry>> hostile = {
      {{"ok.txt", "ok"}, {"../evil.txt", "evil"}},
      {{"ok.txt", "ok"}, {"a/../../evil.txt", "evil"}},
      {{"ok.txt", "ok"}, {"/evil.txt", "evil"}},
      {{"ok.txt", "ok"}, {"C:/evil.txt", "evil"}},
      {{"ok.txt", "ok"}, {"link", "C:\\Windows", TestEntry::kSymlink}},
  };
  for (const auto& entries : hostile) {
    SCOPED_TRACE(entries[1].name);
    seven_zip_extractor archive(Write(entries));
    EXPECT_THROW(archive.ExtractAll(L"C:\\target\\inner"), extractor_exception);
    EXPECT_FALSE(test::MachinePathExists(L"C:\\target\\inner\\ok.txt")) << "nothing is written";
    EXPECT_FALSE(test::MachinePathExists(L"C:\\target\\evil.txt"));
    EXPECT_FALSE(test::MachinePathExists(L"C:\\evil.txt"));
  }
  // The link is refused both when asked for directly and when it is met below a folder that is
  // being extracted.
  seven_zip_extractor links(Write({{"d", "", TestEntry::kDirectory}, {"d/link", "/etc", TestEntry::kSymlink}}));
  EXPECT_EQ(MessageOf([&] { links.ExtractToBuffer(L"d\\link"); }), "Path \"d\\link\" is a link, cannot extract");
  EXPECT_THROW(links.ExtractToFile(L"d", L"C:\\d"), extractor_exception);
  EXPECT_FALSE(test::MachinePathExists(L"C:\\d\\link"));
}

TEST_F(SevenZipTest, ArchivesThatCannotBeOpenedAreReported) {
  try {
    seven_zip_extractor missing(L"C:\\missing.7z");
    ADD_FAILURE() << "a missing archive opened";
  } catch (const extractor_exception& e) {
    // The system's own error code must come through, not a libarchive result.
    EXPECT_EQ(e.code(), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(e.what(), "Cannot open input file \"C:\\missing.7z\"");
  }
  test::WriteMachineFile(L"C:\\plain.7z", {'n', 'o', 't', ' ', '7', 'z'});
  EXPECT_THROW(seven_zip_extractor(L"C:\\plain.7z"), extractor_exception);
  // Half an archive may be refused on opening or only while extracting, so both steps stand inside
  // the expectation.
  auto cut = test::Make7z(kTree);
  cut.resize(cut.size() / 2);
  test::WriteMachineFile(L"C:\\cut.7z", cut);
  EXPECT_THROW(
      {
        seven_zip_extractor archive(L"C:\\cut.7z");
        archive.ExtractAll(L"C:\\cut");
      },
      extractor_exception);
}

// The entry unpacks to 48 MiB while peak memory may grow by only 16 MiB, so holding it whole would
// fail. The work runs in a child process, where exit code 3 marks a file of the wrong size and 0
// is the only result accepted.
TEST_F(SevenZipTest, AnEntryIsStreamedToItsFileNotHeldInMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::wstring archive = Write({{"big.bin", std::string(48u << 20, '\0')}});
  EXPECT_EXIT(plx::testing::exit_with_peak_growth_check(
                  [&] {
                    seven_zip_extractor(archive).ExtractAll(L"C:\\big");
                    if (std::filesystem::file_size(machine().host_c("big/big.bin")) != 48u << 20) std::_Exit(3);
                  },
                  16u << 20, [&] { std::filesystem::remove_all(machine().root()); }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace plx::packers
