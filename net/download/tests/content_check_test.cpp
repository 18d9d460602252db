/*
 * Runs the content checks over good, damaged, unsigned and empty inputs, once on bytes in memory
 * and once through an open file handle, and expects the same verdict from both. The helpers sign
 * and pack small texts, so a case is built by choosing the order of packing, damaging and signing.
 * In the verdicts 0 is a pass, 0xA001 a missing or broken signature, 0xA002 a pack that does not
 * unpack and 0xA006 a valid signature other than the expected one. The recorded log is shared by
 * all checks, so it is cleared before a check whose lines are compared.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "net/download/content_check.h"
#include "packages/formats/data_packer.h"
#include "packages/formats/packed_file.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/file_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using bytes = std::vector<std::uint8_t>;

// Takes the content by value and signs that copy, so the caller's bytes stay unsigned and can be
// used again.
bytes signed_form(bytes content) {
  plx::sign::sign_request request;
  request.kinds = {5};
  plx::sign::sign_bytes(content, request);
  return content;
}
// The 64 bytes that end 8 bytes before the file's end: bytes 128 to 191 of a file of 200. The
// input must hold at least 72 bytes, which a signed form does.
bytes signature_of(const bytes& signed_file) { return {signed_file.end() - 72, signed_file.end() - 8}; }
bytes packed(const bytes& plain) {
  bytes out;
  // A failed EXPECT does not stop the test; the caller then goes on with whatever `out` holds.
  EXPECT_EQ(plx::mervik::PackBuffer(plx::mervik::kPackerLzma, plain, out), 0);
  return out;
}
bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

std::vector<std::string> lines() {
  std::vector<std::string> out;
  for (const auto& c : plx::log::testing::calls_snapshot()) out.push_back(c.text);
  return out;
}

class ContentCheck : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // Cleared after the base set-up, so that nothing logged there counts as a line of the test.
    plx::log::testing::calls().clear();
  }
};

TEST_F(ContentCheck, PlainFilesPassWithAnyOrTheExpectedSignatureOnly) {
  const bytes good = signed_form(text("a product description\n"));
  const bytes other = signed_form(text("another description\n"));
  const bytes whole = signature_of(good);
  // A true prefix, 16 of the 64 bytes. It must be refused like a foreign signature, so a
  // comparison over the shorter length would fail here.
  const bytes short_expected(whole.begin(), whole.begin() + 16);
  bytes damaged = good;
  // One bit of the text changes after signing while the signature stays, so the two no longer
  // match.
  damaged[3] ^= 1;
  struct row {
    const char* what;
    bytes content;
    bytes expected;
    std::uint32_t verdict;
  };
  // An empty expected value accepts any valid signature. The damaged, unsigned and empty rows fail
  // before an expected value matters.
  for (const auto& r : {row{"any", good, {}, 0}, row{"expected", good, signature_of(good), 0},
                        row{"other", good, signature_of(other), 0xA006},
                        row{"short expected", good, short_expected, 0xA006},
                        row{"damaged", damaged, {}, 0xA001}, row{"unsigned", text("plain"), {}, 0xA001},
                        row{"empty", {}, {}, 0xA001}}) {
    // A copy for the call, so that the row keeps the input to compare with: a plain check must
    // leave the content as it was, whatever the verdict.
    bytes content = r.content;
    EXPECT_EQ(plx::downloader::VerifyDownloadedContent(content, false, r.expected, L"d.xml"), r.verdict) << r.what;
    EXPECT_EQ(content, r.content) << r.what;
    // The same verdict and log line on the file as it lies, through a handle that keeps writers out.
    plx::files::set_file_content(L"C:\\d.xml", r.content.data(), r.content.size(), plx::files::content_create_always);
    HANDLE file = CreateFileW(L"C:\\d.xml", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << r.what;
    // Drops the lines of the check in memory, so that the single line counted below is the file
    // check's.
    plx::log::testing::calls().clear();
    EXPECT_EQ(plx::downloader::VerifyDownloadedFile(file, r.expected, L"d.xml"), r.verdict) << r.what;
    const std::vector<std::string> logged = lines();
    ASSERT_EQ(logged.size(), 1u) << r.what;
    // The comparison with false makes this "the text is found": the success text for verdict 0,
    // the DSA failure text for any other.
    EXPECT_EQ(logged[0].find(r.verdict == 0 ? "verification was successfull" : "HttpGet: DSA") == std::string::npos,
              false)
        << r.what << ": " << logged[0];
    CloseHandle(file);
    // Read again after the handle is closed: the check had write access and must not have changed
    // the file.
    EXPECT_EQ(plx::files::get_file_content(std::wstring(L"C:\\d.xml")), r.content) << r.what;
  }
  // A handle that is no open file decides nothing.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // An event is a valid handle but no file, so the answer is the system's error code and none of
  // the 0xA0xx verdicts.
  EXPECT_EQ(plx::downloader::VerifyDownloadedFile(event, {}, L"d.xml"), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

TEST_F(ContentCheck, CompressedFilesAreCheckedInBothFormsAndUnpacked) {
  const bytes inner = signed_form(text(std::string(5000, 'p') + "payload"));
  // Two signatures, one inside the pack over the plain bytes and one outside over the packed
  // bytes; both have to hold.
  const bytes file = signed_form(packed(inner));
  bytes content = file;
  ASSERT_EQ(plx::downloader::VerifyDownloadedContent(content, true, {}, L"pkg.vpx"), 0u);
  // A pass replaces the packed bytes with the unpacked ones, inner signature included. That is why
  // `content` is set to `file` again before each further check.
  EXPECT_EQ(content, inner);
  EXPECT_EQ(lines(), (std::vector<std::string>{"HttpGet: compressed 'pkg.vpx' DSA verification was successfull",
                                               "HttpGet: uncompressed 'pkg.vpx' DSA verification was successfull"}));

  // The expected value is the unpacked form's.
  content = file;
  EXPECT_EQ(plx::downloader::VerifyDownloadedContent(content, true, signature_of(inner), L"pkg.vpx"), 0u);
  content = file;
  // The outer signature is valid, but it belongs to the packed form, so as the expected value it
  // counts as another file's.
  EXPECT_EQ(plx::downloader::VerifyDownloadedContent(content, true, signature_of(file), L"pkg.vpx"), 0xA006u);

  // Unsigned inside a signed pack.
  content = signed_form(packed(text("no inner signature")));
  EXPECT_EQ(plx::downloader::VerifyDownloadedContent(content, true, {}, L"pkg.vpx"), 0xA001u);
}

TEST_F(ContentCheck, APackThatDoesNotUnpackIsBrokenEvenUnderAValidSignature) {
  bytes pack = packed(signed_form(text(std::string(4000, 'q'))));
  // Changed before signing, so the outer signature covers the changed byte and holds; the failure
  // can come only from unpacking.
  pack[16] ^= 0x01;  // the announced unpacked size
  bytes content = signed_form(pack);
  EXPECT_EQ(plx::downloader::VerifyDownloadedContent(content, true, {}, L"pkg.vpx"), 0xA002u);
  // A signed plain file where a pack was announced is not taken as it stands either.
  content = signed_form(text("not packed"));
  EXPECT_EQ(plx::downloader::VerifyDownloadedContent(content, true, {}, L"pkg.vpx"), 0xA002u);
}

TEST_F(ContentCheck, ACompressedFileIsCheckedAndUnpackedInAViewOfTheFileAsInMemory) {
  const bytes inner = signed_form(text(std::string(5000, 'p') + "payload"));
  const bytes good = signed_form(packed(inner));
  bytes damaged = good;
  // Changed after signing, so the outer signature breaks and the verdict is 0xA001. The change to
  // `badly_announced` comes before its signing in the table, which gets past the signature and
  // ends in 0xA002.
  damaged[40] ^= 1;
  bytes badly_announced = packed(signed_form(text(std::string(4000, 'q'))));
  badly_announced[16] ^= 0x01;
  struct row {
    const char* what;
    bytes file;
    bytes expected;
    std::uint32_t verdict;
  };
  for (const auto& r : {row{"any", good, {}, 0}, row{"expected", good, signature_of(inner), 0},
                        row{"outer expected", good, signature_of(good), 0xA006},
                        row{"damaged", damaged, {}, 0xA001},
                        row{"unsigned inside", signed_form(packed(text("no inner signature"))), {}, 0xA001},
                        row{"announced size", signed_form(badly_announced), {}, 0xA002},
                        row{"not packed", signed_form(text("not packed")), {}, 0xA002},
                        row{"empty", {}, {}, 0xA001}}) {
    plx::log::testing::calls().clear();
    bytes in_memory = r.file;
    EXPECT_EQ(plx::downloader::VerifyDownloadedContent(in_memory, true, r.expected, L"pkg.vpx"), r.verdict) << r.what;
    // Kept before the log is cleared for the file check, whose lines must be the same in text and
    // order.
    const std::vector<std::string> memory_lines = lines();

    plx::files::set_file_content(L"C:\\pkg.vpx", r.file.data(), r.file.size(), plx::files::content_create_always);
    HANDLE file = CreateFileW(L"C:\\pkg.vpx", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << r.what;
    plx::log::testing::calls().clear();
    // Starts with foreign bytes, so a pass that appended to the vector instead of replacing it
    // would not equal `inner`.
    bytes content = text("left over");
    EXPECT_EQ(plx::downloader::VerifyDownloadedPackedFile(file, r.expected, L"pkg.vpx", content), r.verdict) << r.what;
    EXPECT_EQ(lines(), memory_lines) << r.what;
    // What the caller goes on with is the unpacked form whose signature was checked.
    if (r.verdict == 0) {
      EXPECT_EQ(content, inner) << r.what;
    }
    CloseHandle(file);
    EXPECT_EQ(plx::files::get_file_content(std::wstring(L"C:\\pkg.vpx")), r.file) << r.what;
  }
  // A handle that is no open file decides nothing.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bytes content;
  plx::log::testing::calls().clear();
  // Only a value other than 0 is required here, together with an empty log: no verdict about a
  // signature may be reported for something that was never read.
  EXPECT_NE(plx::downloader::VerifyDownloadedPackedFile(event, {}, L"pkg.vpx", content), 0u);
  EXPECT_TRUE(plx::log::testing::calls_snapshot().empty());
  CloseHandle(event);
}

}  // namespace
