/*
 * Checks what the download wrapper shows and answers while files arrive, and how the file sink
 * treats the file under it. The text tests give a recording_progress to a wrapper and compare the
 * descriptions it collected. The stream tests each start from a fresh file of 1000 bytes; where
 * the file is looked at after the stream's release, the stream lives in an inner block so that its
 * destructor has run by then.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "net/download/dld_wrapper.h"
#include "net/download/streams/file_out_stream.h"
#include "net/download/tests/recording_progress.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::downloader::DldWrapper;
using plx::downloader::HttpBase;
using plx::testing::download::recording_progress;

class StatusTexts : public plx::testing::machine_test {};

TEST_F(StatusTexts, NameTheLastPartOfTheFileByWhereItCameFrom) {
  struct row {
    std::uint32_t code;
    std::wstring where;
    std::wstring shown;
  };
  // Both separators occur, and either may end a folder: a cut at the last '/' alone would leave
  // "core\engine.vpx".
  const std::wstring name = L"packages\\x86/core\\engine.vpx";
  // With code 0 the place decides the text, a drive path giving "extracted" and a URL
  // "downloaded". The other codes have their own texts, and an unlisted one such as 0x1234 falls
  // to "Unknown error".
  for (const auto& r : {row{0, L"C:\\Setup\\engine.vpx", L"File extracted: engine.vpx"},
                        row{0, L"http://upd.dorad.test/packages/engine.vpx", L"File downloaded: engine.vpx"},
                        row{0xA001, L"", L"Invalid file signature. Setup will terminate."},
                        row{0xA109, L"", L"Error: HTTP server returned error  "},
                        row{0xA10A, L"", L"DNS resolve has failed"},
                        row{0x1234, L"", L"Unknown error"}}) {
    // A new hub for each row, so that the list compared holds this row's text alone.
    recording_progress hub;
    DldWrapper wrapper(&hub);
    EXPECT_FALSE(wrapper.UpdateStatus(name, r.code, r.where));
    EXPECT_EQ(hub.descriptions(), std::vector<std::wstring>{r.shown}) << r.code;
  }
  recording_progress hub;
  DldWrapper wrapper(&hub);
  EXPECT_FALSE(wrapper.ShowFileStart(name, L"https://upd.dorad.test/x"));
  EXPECT_FALSE(wrapper.ShowFileStart(name, L"C:\\Setup"));
  EXPECT_EQ(hub.descriptions(),
            (std::vector<std::wstring>{L"Downloading file: engine.vpx", L"Extracting file: engine.vpx"}));
}

TEST_F(StatusTexts, AnswerTheCancelStateAndCutLongTexts) {
  // Without a progress object there is nobody to cancel, so the answer is false.
  EXPECT_FALSE(DldWrapper(nullptr).UpdateStatus(L"a", 0, L"http://x"));
  EXPECT_FALSE(DldWrapper(nullptr).ShowFileStart(L"a", L"http://x"));

  recording_progress silent(false);
  DldWrapper without_strings(&silent);
  EXPECT_FALSE(without_strings.UpdateStatus(L"a", 0, L"http://x"));
  silent.cancel();
  // The cancel state is answered even though this hub gets no text at all.
  EXPECT_TRUE(without_strings.UpdateStatus(L"a", 0, L"http://x"));
  EXPECT_TRUE(without_strings.ShowFileStart(L"a", L"x"));
  EXPECT_TRUE(silent.descriptions().empty());

  recording_progress hub;
  DldWrapper wrapper(&hub);
  hub.cancel();
  // A cancelled hub still gets its text; only the answer changes.
  EXPECT_TRUE(wrapper.UpdateStatus(std::wstring(300, L'n'), 0, L"C:\\x"));
  ASSERT_EQ(hub.descriptions().size(), 1u);
  // The prefix has 16 characters, so 83 of the 300 letters remain in the 99 shown.
  EXPECT_EQ(hub.descriptions()[0], (L"File extracted: " + std::wstring(300, L'n')).substr(0, 99));
}

TEST_F(StatusTexts, TheConnectionQueryIsWininetsAndAnswersTheProfile) {
  const auto query = plx::downloader::GetInternetGetConnectedState();
  ASSERT_NE(query, nullptr);
  DWORD flags = 0;
  EXPECT_TRUE(query(&flags, 0));
}

class FileStream : public plx::testing::machine_test {
 protected:
  const std::wstring path = L"C:\\Data\\part.bin";
  void SetUp() override {
    machine_test::SetUp();
    // Written anew before each test, since the tests cut, extend or delete it.
    const std::string bytes(1000, 'x');
    plx::files::set_file_content(path, bytes.data(), bytes.size(), plx::files::content_create_always);
  }
  static bool exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

TEST_F(FileStream, OpenedWithoutTruncationAppendsAndWithTruncationStartsEmpty) {
  {
    HttpBase::FileOutStream stream;
    ASSERT_TRUE(stream.Open(path, false));
    EXPECT_EQ(stream.Size(), 1000u);
    const std::uint8_t more[] = {'a', 'b', 'c'};
    EXPECT_TRUE(stream.Write(more, 3));
    EXPECT_EQ(stream.Size(), 1003u);
  }
  auto content = plx::files::get_file_content(path);
  ASSERT_EQ(content.size(), 1003u);
  // Offsets 998 and 999 are the last old bytes, and the three new ones follow without a gap.
  EXPECT_EQ(std::string(content.begin() + 998, content.end()), "xxabc");

  HttpBase::FileOutStream truncated;
  ASSERT_TRUE(truncated.Open(path, true));
  EXPECT_EQ(truncated.Size(), 0u);

  HttpBase::FileOutStream nowhere;
  EXPECT_FALSE(nowhere.Open(L"C:\\NoSuchFolder\\x\\y.bin", true));
  EXPECT_NE(GetLastError(), 0u);
  // A stream whose Open failed has no handle, and its size reads as 0.
  EXPECT_EQ(nowhere.Size(), 0u);
}

TEST_F(FileStream, ADiscardDeletesTheFileUnlessAResizeWithdrewIt) {
  {
    HttpBase::FileOutStream stream;
    ASSERT_TRUE(stream.Open(path, false));
    stream.Discard();
    // Comes after the discard and withdraws it, so the release below leaves the file in place,
    // empty.
    ASSERT_TRUE(stream.Resize(0));
    EXPECT_EQ(stream.Size(), 0u);
  }
  ASSERT_TRUE(exists(path));
  EXPECT_TRUE(plx::files::get_file_content(path).empty());
  {
    HttpBase::FileOutStream stream;
    ASSERT_TRUE(stream.Open(path, false));
    // Nothing withdraws this one; the deletion happens at the closing brace, when the stream is
    // destroyed.
    stream.Discard();
  }
  EXPECT_FALSE(exists(path));
}

TEST_F(FileStream, AResizeBelowThePositionMovesItBack) {
  HttpBase::FileOutStream stream;
  ASSERT_TRUE(stream.Open(path, false));
  // The position was 1000 and moves back to 10, so the next byte makes 11. Left at 1000, it would
  // make the file 1001 bytes long.
  ASSERT_TRUE(stream.Resize(10));
  const std::uint8_t more[] = {'z'};
  ASSERT_TRUE(stream.Write(more, 1));
  EXPECT_EQ(stream.Size(), 11u);
  // A longer announcement never lengthens the file: its length stays what arrived, where a resume starts.
  ASSERT_TRUE(stream.Resize(2000));
  EXPECT_EQ(stream.Size(), 11u);
  ASSERT_TRUE(stream.Write(more, 1));
  EXPECT_EQ(stream.Size(), 12u);
}

TEST_F(FileStream, AWritePastTheLimitTakesNothingAndFails) {
  HttpBase::FileOutStream stream;
  ASSERT_TRUE(stream.Open(path, false));
  // The limit counts the whole file, the 1000 bytes already there included: 3 more make 1003,
  // another 3 would make 1006 and are refused, and 2 make exactly 1005.
  stream.SetLimit(1005);
  const std::uint8_t more[] = {'a', 'b', 'c'};
  ASSERT_TRUE(stream.Write(more, 3));
  EXPECT_FALSE(stream.Overflowed());
  EXPECT_FALSE(stream.Write(more, 3));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_TOO_LARGE));
  EXPECT_TRUE(stream.Overflowed());
  EXPECT_EQ(stream.Size(), 1003u);
  // Up to the limit exactly is still taken.
  EXPECT_TRUE(stream.Write(more, 2));
  EXPECT_EQ(stream.Size(), 1005u);
}

}  // namespace
