// The digest of signed content by kind, against OpenSSL's MD5 and SHA-256 of the byte ranges each kind
// covers: printable bytes only for the text kinds, the PE checksum and certificate-table entry left out, and
// the order of keys tried.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/signing/content_hash.h"
#include "base/signing/key_order.h"
#include "tools/sign/pe_image.h"

namespace plx::root {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes reference(const EVP_MD* md, const bytes& data) {
  bytes out(EVP_MD_size(md));
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
  return out;
}

bytes ours(const bytes& content, int kind, bool text_sha256 = false) {
  content_digest d{};
  EXPECT_TRUE(hash_signed_content(content.data(), content.size(), kind, text_sha256, d));
  return {d.bytes, d.bytes + d.length};
}

bytes concat(std::initializer_list<bytes> parts) {
  bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

bytes slice(const bytes& b, std::size_t from, std::size_t to) { return {b.begin() + from, b.begin() + to}; }

TEST(ContentHash, TextKindsHashThePrintableBytesOnly) {
  const std::string text = "Key=Value\r\n\tTab\x01\x7F\x80\xC3\xA9 end";
  const bytes content(text.begin(), text.end());
  const std::string kept = "Key=ValueTab\x7F end";
  const bytes printable(kept.begin(), kept.end());
  EXPECT_EQ(ours(content, 0), reference(EVP_md5(), printable));
  EXPECT_EQ(ours(content, 2), reference(EVP_md5(), printable));
  EXPECT_EQ(ours(content, 0, true), reference(EVP_sha256(), printable)) << "kind 0 in a text mode";
  EXPECT_EQ(ours(content, 2, true), reference(EVP_md5(), printable)) << "kind 2 is always MD5";
  EXPECT_EQ(ours(content, 1), reference(EVP_md5(), content)) << "kind 1 takes every byte";
  bytes large(20000, 'a');
  for (std::size_t i = 0; i < large.size(); i += 7) large[i] = '\n';
  bytes large_kept;
  for (auto b : large) {
    if (b != '\n') large_kept.push_back(b);
  }
  EXPECT_EQ(ours(large, 0), reference(EVP_md5(), large_kept)) << "more than one buffer of kept bytes";
}

TEST(ContentHash, PeImagesLeaveOutTheChecksumAndForP256TheCertificateEntry) {
  for (const bool plus : {true, false}) {
    sign::pe_options options;
    options.pe32_plus = plus;
    options.machine = plus ? 0x8664 : 0x14C;
    options.checksum = 0xDEADBEEF;
    const bytes image = sign::make_pe(options);
    const std::size_t h = 0x80;
    const std::size_t entry = h + (plus ? 168 : 152);
    const bytes zero4(4, 0);
    EXPECT_EQ(ours(image, 5), reference(EVP_sha256(), concat({slice(image, 0, h + 88), zero4,
                                                              slice(image, h + 92, image.size())})));
    EXPECT_EQ(ours(image, 4), ours(image, 5));
    bytes length(8);
    for (int i = 0; i < 8; ++i) length[i] = std::uint8_t(image.size() >> (8 * i));
    EXPECT_EQ(ours(image, 7), reference(EVP_sha256(), concat({slice(image, 0, h + 88), slice(image, h + 92, entry),
                                                              slice(image, entry + 8, image.size()), length})));
    EXPECT_EQ(ours(image, 6), ours(image, 7));
  }
}

TEST(ContentHash, ContentThatIsNotPeShapedIsHashedWhole) {
  bytes image = sign::make_pe({});
  struct {
    const char* name;
    bytes content;
  } cases[] = {{"short", slice(image, 0, 247)},
               {"no MZ", [&] { bytes b = image; b[0] = 'X'; return b; }()},
               {"header beyond", [&] { bytes b = slice(image, 0, 400); b[60] = 0xFF; b[61] = 0x01; return b; }()},
               {"plain", bytes(5000, 0x5A)}};
  for (const auto& c : cases) {
    EXPECT_EQ(ours(c.content, 5), reference(EVP_sha256(), c.content)) << c.name;
    EXPECT_EQ(ours(c.content, 7), reference(EVP_sha256(), c.content)) << c.name << ": no length either";
  }
  EXPECT_EQ(ours({}, 1), reference(EVP_md5(), {}));
}

TEST(ContentHash, UnreadableContentFails) {
  content_digest d{};
  EXPECT_FALSE(hash_signed_content(reinterpret_cast<const std::uint8_t*>(16), 100, 5, false, d));
  EXPECT_EQ(d.length, 0u);
}

TEST(KeyOrder, KeysByKindTextModeExtraBitsAndPair) {
  struct {
    int kind;
    std::uint32_t flags;
    bool paired;
    std::vector<int> keys;
  } cases[] = {
      {0, 0x32, false, {4}},
      {0, 0x42, false, {4, 2, 3}},
      {0, 0x42, true, {2, 3}},
      {0, 0x22, false, {2, 3}},
      {0, 0x12, false, {2, 3, 1}},
      {1, 0x1002, false, {2, 1, 3}},
      {5, 0x2, false, {5, 6, 7, 11, 17, 18, 16}},
      {4, 0x22, false, {8, 9, 10}},
      {5, 0x704, false, {13, 14, 15}},
      {5, 0x714, false, {13, 14, 15, 5, 6, 7, 11, 17, 18, 16}},
      {5, 0x800102, false, {13, 5, 6, 7, 11, 17, 18, 16}},
      {7, 0x1800104, false, {23, 26, 28}},
      {6, 0x232, false, {27, 19}},
      {7, 0x2, false, {19, 20, 21, 22, 25}},
      {2, 0x3, false, {}},
  };
  for (const auto& c : cases) {
    const key_plan plan = keys_to_try(c.kind, c.flags, c.paired);
    EXPECT_EQ(std::vector<int>(plan.keys, plan.keys + plan.count), c.keys) << "kind " << c.kind << " flags 0x"
                                                                           << std::hex << c.flags;
  }
}

}  // namespace
}  // namespace plx::root
