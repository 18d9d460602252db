// Signed footers: every form signed by the signing kit verifies with its key set and fails once a signed byte
// changes; the PE rules (CheckSum, certificate table and its padding, digest version 3's security entry); the
// XML-comment trailer; key sets; the open-file check; hexadecimal decoding.
#include "products/signed_footer/signed_footer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/signature/tests/signature_test_support.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/footer_signer.h"
#include "tools/sign/pe_image.h"

namespace {

using bytes = std::vector<std::uint8_t>;
namespace lumic = plx::lumic;

// The engine verifies with the root library started, whose allocation hooks give the windowed
// exponentiation; without them every check takes the slow fallback, which the signature tests cover.
const plx::signature_testing::scoped_allocation_hooks allocation_hooks;

bytes text_of(const std::string& text) { return bytes(text.begin(), text.end()); }

bytes signed_copy(bytes file, const std::string& form, int key = 5, bool xml_comment = false) {
  plx::sign::sign_with_footer(file, {form, key, xml_comment});
  return file;
}

bool verifies(const bytes& file, int key_set = 10) {
  return lumic::verify_signed_buffer(key_set, file.data(), file.size());
}

void put32(bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

constexpr std::size_t kPe = 0x80;  // where the test images keep their PE header

TEST(SignedFooter, EveryFormAndKeyKindVerifiesAndAChangedByteFails) {
  for (const char* form : {"2A", "2B", "3A", "3B"}) {
    for (int key : {5, 14, 19, 28}) {
      const bytes file = signed_copy(text_of("[dorad-av]\r\ninstalled=1\r\n"), form, key);
      EXPECT_TRUE(verifies(file)) << form << " key " << key;
      bytes tampered = file;
      tampered[3] ^= 1;
      EXPECT_FALSE(verifies(tampered)) << form << " key " << key;
    }
  }
}

TEST(SignedFooter, TextFooterInsideAnXmlCommentCountsTheCommentOpening) {
  const std::string xml = "<?xml version=\"1.0\"?><product-info><version>1.2.3.4</version></product-info>\n";
  bytes file = signed_copy(text_of(xml), "2A", 5, true);
  ASSERT_EQ(std::string(file.end() - 5, file.end()), " -->\n");
  EXPECT_TRUE(verifies(file));
  // The trailer is not signed: another line end, or none, changes nothing; the comment's opening is signed.
  bytes crlf(file.begin(), file.end() - 1);
  crlf.push_back('\r');
  crlf.push_back('\n');
  EXPECT_TRUE(verifies(crlf));
  EXPECT_TRUE(verifies(bytes(file.begin(), file.end() - 1)));
  bytes opening = file;
  opening[xml.size() + 1] = '?';
  EXPECT_FALSE(verifies(opening));
}

TEST(SignedFooter, MixedCaseDigitsDecodeAlikeAndAForeignCharacterThrows) {
  bytes file = signed_copy(text_of("a=b\n"), "3A", 19);
  const std::size_t digits = file.size() - 8 - 128;
  for (std::size_t i = digits; i < digits + 128; i += 3) file[i] = std::uint8_t(std::tolower(file[i]));
  EXPECT_TRUE(verifies(file));
  file[digits + 1] = 'g';
  EXPECT_THROW(verifies(file), std::invalid_argument);
}

TEST(SignedFooter, MissingShortOrMismatchedFootersAreNoFooters) {
  std::size_t size = 0;
  bool v3 = false;
  const bytes plain = text_of("no footer here, just text");
  size = plain.size();
  EXPECT_FALSE(lumic::read_signature_footer(plain.data(), size, v3));
  const bytes short_binary = text_of("0123456789PLXSig2B");
  size = short_binary.size();
  EXPECT_FALSE(lumic::read_signature_footer(short_binary.data(), size, v3));
  bytes mismatched = signed_copy(text_of("x=1\n"), "2A");
  mismatched[mismatched.size() - 144 + 6] = '3';  // first magic "PLXSig3A", last "PLXSig2A"
  EXPECT_FALSE(verifies(mismatched));
  EXPECT_FALSE(verifies(bytes{}));
}

TEST(SignedFooter, ReadingTheFooterGivesTheSpanAndTheDigestVersion) {
  const bytes file = signed_copy(text_of("span"), "3B");
  std::size_t size = file.size();
  bool v3 = false;
  ASSERT_TRUE(lumic::read_signature_footer(file.data(), size, v3));
  EXPECT_EQ(size, 4u);
  EXPECT_TRUE(v3);
  // Not an executable: version 3 is the plain SHA-256 of the span.
  const auto v3_digest = lumic::compute_signed_digest(file.data(), size, {}, true);
  EXPECT_EQ(v3_digest, lumic::compute_signed_digest(file.data(), size, {}, false));
}

TEST(SignedFooter, PeImagesOfEachMachineVerifyWithTheirCertificateTableMoved) {
  struct {
    std::uint16_t machine;
    bool plus;
  } images[] = {{0x8664, true}, {0xAA64, true}, {0x014C, false}};
  for (const auto& image : images) {
    for (const char* form : {"2B", "3B", "2A"}) {
      plx::sign::pe_options options;
      options.machine = image.machine;
      options.pe32_plus = image.plus;
      options.certificate_table = bytes(40, 0xC7);
      const bytes file = signed_copy(plx::sign::make_pe(options), form);
      EXPECT_TRUE(verifies(file)) << std::hex << image.machine << " " << form;
      std::size_t size = file.size();
      const auto layout = lumic::get_pe_signed_layout(file.data(), size);
      EXPECT_EQ(layout.checksum_offset, kPe + 88);
      EXPECT_EQ(layout.security_entry_offset, kPe + (image.plus ? 168 : 152));
      EXPECT_LE(size, file.size() - 40);  // the table and its padding are outside
    }
  }
}

TEST(SignedFooter, ACheckSumChangedAfterSigningStillVerifies) {
  for (const char* form : {"2B", "3B"}) {
    bytes file = signed_copy(plx::sign::make_pe({}), form);
    put32(file, kPe + 88, 0x12345678);
    EXPECT_TRUE(verifies(file)) << form;
    file[kPe + 92] ^= 1;  // the byte after it is signed
    EXPECT_FALSE(verifies(file)) << form;
  }
}

TEST(SignedFooter, ACertificateTableAppendedAfterSigningStaysOutsideTheSpan) {
  bytes file = signed_copy(plx::sign::make_pe({}), "3B");
  const std::size_t signed_end = file.size();
  file.insert(file.end(), 5, 0);  // zero padding up to the table
  const bytes table(24, 0xAB);
  file.insert(file.end(), table.begin(), table.end());
  put32(file, kPe + 168, std::uint32_t(signed_end + 5));
  put32(file, kPe + 172, std::uint32_t(table.size()));
  // Version 3 leaves the security entry out of the digest.
  EXPECT_TRUE(verifies(file));
  // Version 2 hashes the entry, so the signer must have written it before signing.
  bytes v2 = signed_copy(plx::sign::make_pe({}), "2B");
  const std::size_t v2_end = v2.size();
  v2.insert(v2.end(), table.begin(), table.end());
  put32(v2, kPe + 168, std::uint32_t(v2_end));
  put32(v2, kPe + 172, std::uint32_t(table.size()));
  EXPECT_FALSE(verifies(v2));
}

TEST(SignedFooter, ASecurityEntryBeyondTheFileLeavesTheSpanWhole) {
  bytes image = plx::sign::make_pe({});
  put32(image, kPe + 168, 0x7FFF0000);
  put32(image, kPe + 172, 16);
  const bytes file = signed_copy(image, "3B");
  std::size_t size = file.size();
  lumic::get_pe_signed_layout(file.data(), size);
  EXPECT_EQ(size, file.size());
  EXPECT_TRUE(verifies(file));
  bytes trailing = file;
  trailing.push_back('x');  // the footer must end the file
  EXPECT_FALSE(verifies(trailing));
}

TEST(SignedFooter, KeySetsSelectTheirKeys) {
  const bytes dsa = signed_copy(text_of("k=v\n"), "2B", 5);
  const bytes ec_21 = signed_copy(text_of("k=v\n"), "2B", 21);
  EXPECT_TRUE(verifies(dsa, 7));
  EXPECT_FALSE(verifies(dsa, 8));
  EXPECT_FALSE(verifies(dsa, 9));
  EXPECT_TRUE(verifies(ec_21, 8));
  EXPECT_FALSE(verifies(ec_21, 9));
  EXPECT_FALSE(verifies(ec_21, 7));
  for (int unknown : {6, 11, -1}) {
    try {
      verifies(dsa, unknown);
      ADD_FAILURE() << unknown;
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(e.code(), 87);
      EXPECT_STREQ(e.what(), "Unknown DSA key!");
    }
  }
}

TEST(HexDecode, PairsWithSeparatorsAndLengthsThatDoNotFit) {
  const std::string spaced = "0A-1b-fF";
  EXPECT_EQ(lumic::hex_decode(spaced.data(), spaced.size(), 1), (bytes{0x0A, 0x1B, 0xFF}));
  EXPECT_EQ(lumic::hex_decode("0a1B", 4, 0), (bytes{0x0A, 0x1B}));
  EXPECT_TRUE(lumic::hex_decode("0a1", 3, 0).empty());
  EXPECT_TRUE(lumic::hex_decode("", 0, 0).empty());
  try {
    lumic::hex_decode("0z", 2, 0);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid hex_char_value<char>");
  }
}

class SignedFile : public plx::testing::machine_test {
 protected:
  void write(const bytes& content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr));
    CloseHandle(file);
  }
  const std::wstring path = L"C:\\signed.ini";
};

TEST_F(SignedFile, FilesAreCheckedThroughAMappedView) {
  write(signed_copy(text_of("[s]\r\nk=v\r\n"), "2A"));
  EXPECT_TRUE(lumic::verify_signed_file(path, 10));
  EXPECT_FALSE(lumic::verify_signed_file(path, 8));
  write({});
  EXPECT_FALSE(lumic::verify_signed_file(path, 10));
  try {
    lumic::verify_signed_file(L"C:\\missing.ini", 10);
    ADD_FAILURE();
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(e.what(), "Unable to open file 'C:\\missing.ini' for reading!");
  }
}

}  // namespace
