// The settings password check against stored hashes of each length and against the response file, with the
// expected digests computed by OpenSSL over UTF-16LE bytes encoded here.
#include "engine/operations/gui/settings_password.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes Utf16Le(std::u32string_view text, bool terminated) {
  bytes out;
  const auto unit = [&](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (const char32_t c : text) {
    if (c > 0xFFFF) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  if (terminated) unit(0);
  return out;
}

bytes Digest(const EVP_MD* md, const bytes& input) {
  bytes out(EVP_MAX_MD_SIZE);
  unsigned size = 0;
  EVP_Digest(input.data(), input.size(), out.data(), &size, md, nullptr);
  out.resize(size);
  return out;
}

std::wstring Hex(const bytes& digest, bool upper = true) {
  static const char* digits[] = {"0123456789abcdef", "0123456789ABCDEF"};
  std::wstring text;
  for (const std::uint8_t b : digest) {
    text += static_cast<wchar_t>(digits[upper][b >> 4]);
    text += static_cast<wchar_t>(digits[upper][b & 15]);
  }
  return text;
}

bytes Concat(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A response file whose bytes 4 to 19 are `digest`.
bytes Response(const bytes& digest, std::uint8_t flags = 1) {
  bytes file{flags, 0xAA, 0xBB, 0xCC};
  file.insert(file.end(), digest.begin(), digest.end());
  return file;
}

const std::u32string kPassword = U"S3cr\u00e9t \U0001F600";
const std::wstring kWide = L"S3cr\u00e9t \U0001F600";

TEST(SettingsPassword, StoredHashesOfEachLength) {
  const std::wstring sha256 = Hex(Digest(EVP_sha256(), Utf16Le(kPassword, true)));
  const std::wstring sha256_unterminated = Hex(Digest(EVP_sha256(), Utf16Le(kPassword, false)));
  const std::wstring sha1 = Hex(Digest(EVP_sha1(), Utf16Le(kPassword, false)));
  const std::wstring sha1_terminated = Hex(Digest(EVP_sha1(), Utf16Le(kPassword, true)));
  const std::wstring md5 = Hex(Digest(EVP_md5(), Utf16Le(kPassword, true)));
  const std::wstring md5_unterminated = Hex(Digest(EVP_md5(), Utf16Le(kPassword, false)));
  struct hash_case {
    const char* what;
    std::wstring stored;
    std::wstring password;
    bool accepted;
  };
  const std::vector<hash_case> cases = {
      {"SHA-256 with the terminator", sha256, kWide, true},
      {"SHA-256 of another password", sha256, L"S3cr\u00e9t", false},
      {"SHA-256 without the terminator", sha256_unterminated, kWide, false},
      {"SHA-256 in lower case", Hex(Digest(EVP_sha256(), Utf16Le(kPassword, true)), false), kWide, false},
      {"SHA-1 without the terminator", sha1, kWide, true},
      {"SHA-1 with the terminator", sha1_terminated, kWide, false},
      {"SHA-1 in lower case", Hex(Digest(EVP_sha1(), Utf16Le(kPassword, false)), false), kWide, false},
      {"MD5 text with the terminator", md5, kWide, true},
      {"MD5 text without the terminator", md5_unterminated, kWide, false},
      {"MD5 text in lower case", Hex(Digest(EVP_md5(), Utf16Le(kPassword, true)), false), kWide, false},
      {"a text of another length", L"ABC", kWide, false},
      {"an empty password against its SHA-1", Hex(Digest(EVP_sha1(), {})), L"", true},
  };
  for (const hash_case& c : cases) {
    PasswordCheckData data;
    data.stored_hash = c.stored;
    // A stored hash decides alone: a response file that would accept changes nothing.
    data.response = Response(Digest(EVP_md5(), Utf16Le(kPassword, true)));
    EXPECT_EQ(IsSettingsPasswordAccepted(data, c.password), c.accepted) << c.what;
  }
}

TEST(SettingsPassword, ResponseFileDigestsPlainAndSalted) {
  const bytes plain = Digest(EVP_md5(), Utf16Le(kPassword, true));
  const bytes salted =
      Digest(EVP_md5(), Concat(Concat(Utf16Le(U"Tq8#Lomvera-Sx2Pn", false), Utf16Le(kPassword, false)),
                               Utf16Le(U"Zu4!Kerbalix-9W", true)));
  ASSERT_EQ(Utf16Le(U"Tq8#Lomvera-Sx2Pn", false).size(), 34u);
  ASSERT_EQ(Utf16Le(U"Zu4!Kerbalix-9W", true).size(), 32u);
  const bytes salted_without_suffix_terminator =
      Digest(EVP_md5(), Concat(Concat(Utf16Le(U"Tq8#Lomvera-Sx2Pn", false), Utf16Le(kPassword, false)),
                               Utf16Le(U"Zu4!Kerbalix-9W", false)));
  struct response_case {
    const char* what;
    std::optional<bytes> response;
    bool mask_set;
    bool accepted;
  };
  bytes nineteen = Response(plain);
  nineteen.pop_back();
  bytes twenty_one = Response(plain);
  twenty_one.push_back(0);
  const std::vector<response_case> cases = {
      {"plain MD5", Response(plain), true, true},
      {"salted MD5", Response(salted), true, true},
      {"salted without the suffix's terminator", Response(salted_without_suffix_terminator), true, false},
      {"another digest", Response(Digest(EVP_md5(), Utf16Le(U"other", true))), true, false},
      {"the digest even with the flag clear", Response(plain, 0), false, true},
      {"no file, mask clear", std::nullopt, false, true},
      {"no file, mask set", std::nullopt, true, false},
      {"19 bytes, mask set", nineteen, true, false},
      {"19 bytes, mask clear", nineteen, false, true},
      {"21 bytes, mask set", twenty_one, true, false},
      {"empty file, mask set", bytes{}, true, false},
  };
  for (const response_case& c : cases) {
    for (const std::optional<std::wstring>& hash : {std::optional<std::wstring>(), std::optional<std::wstring>(L"")}) {
      PasswordCheckData data;
      data.stored_hash = hash;
      data.mask_set = c.mask_set;
      data.response = c.response;
      EXPECT_EQ(IsSettingsPasswordAccepted(data, kWide), c.accepted) << c.what << (hash ? " (empty hash)" : "");
    }
  }
}

TEST(SettingsPassword, TheFileSetsAPasswordOnlyWithTwentyBytesAndBitZero) {
  EXPECT_TRUE(ResponseFileSetsPassword(Response(bytes(16, 7), 1)));
  EXPECT_TRUE(ResponseFileSetsPassword(Response(bytes(16, 7), 0xFF)));
  EXPECT_FALSE(ResponseFileSetsPassword(Response(bytes(16, 7), 0xFE)));
  EXPECT_FALSE(ResponseFileSetsPassword(Response(bytes(15, 7), 1)));
  EXPECT_FALSE(ResponseFileSetsPassword(std::nullopt));
}

class ResponseFile : public plx::testing::machine_test {
 protected:
  static void Write(const wchar_t* path, const bytes& content) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!content.empty()) {
      ASSERT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    }
    CloseHandle(file);
  }
};

TEST_F(ResponseFile, ReadsAtMostOneByteMoreThanAValidFile) {
  const bytes twenty(20, 9);
  Write(L"C:\\plxResp.dat", twenty);
  EXPECT_EQ(ReadResponseFile(L"C:\\plxResp.dat"), twenty);
  Write(L"C:\\plxResp.dat", bytes(5000, 3));
  EXPECT_EQ(ReadResponseFile(L"C:\\plxResp.dat"), bytes(21, 3));
  Write(L"C:\\plxResp.dat", {});
  EXPECT_EQ(ReadResponseFile(L"C:\\plxResp.dat"), bytes{});
  EXPECT_FALSE(ReadResponseFile(L"C:\\missing.dat").has_value());
  ASSERT_TRUE(CreateDirectoryW(L"C:\\folder.dat", nullptr));
  EXPECT_FALSE(ReadResponseFile(L"C:\\folder.dat").has_value());
}

}  // namespace
}  // namespace plx::mervik
