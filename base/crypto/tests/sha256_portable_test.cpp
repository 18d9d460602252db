// The portable SHA-256 core against the published vectors and OpenSSL, whole and in pieces.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/crypto/sha256_portable.h"

namespace plx::root {
namespace {

std::string hex(const std::uint8_t* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// `piece` must be at least 1, or the loop would not advance. A piece longer than the message gives
// one call, and an empty message gives none, so init is followed directly by final.
std::string portable_hex(const std::vector<std::uint8_t>& message, std::size_t piece) {
  portable_sha256_context context;
  portable_sha256_init(&context);
  for (std::size_t at = 0; at < message.size(); at += piece)
    portable_sha256_update(&context, message.data() + at, std::min(piece, message.size() - at));
  std::uint8_t out[32];
  portable_sha256_final(&context, out);
  return hex(out, 32);
}

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // 131 is odd, so the values 7, 138, 13 and so on run through all 256 before they repeat, and
  // neighbouring blocks differ.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return v;
}

TEST(PortableSha256, PublishedVectors) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes(c.message.begin(), c.message.end());
    // The added one keeps the piece above zero for the empty message.
    EXPECT_EQ(portable_hex(bytes, bytes.size() + 1), c.digest) << '"' << c.message << '"';
  }
}

// Every length around the padding boundaries and the block size, fed whole and in odd pieces.
TEST(PortableSha256, MatchesOpenSslAtEveryLengthAndSplit) {
  // Up to 200 bytes the padding first needs another block at 56, 120 and 184, and messages end
  // exactly on a block at 64, 128 and 192.
  for (std::size_t n = 0; n <= 200; ++n) {
    const auto message = pattern(n);
    std::uint8_t expected[32];
    SHA256(message.data(), message.size(), expected);
    // 7 does not divide 64, so its calls straddle block ends; 64 keeps to them, and n + 1 feeds
    // everything at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, n + 1})
      ASSERT_EQ(portable_hex(message, piece), hex(expected, 32)) << "length " << n << ", pieces of " << piece;
  }
}

TEST(PortableSha256, FinalStartsAFreshMessage) {
  portable_sha256_context context;
  portable_sha256_init(&context);
  portable_sha256_update(&context, "junk", 4);
  std::uint8_t first[32], second[32];
  portable_sha256_final(&context, first);
  // There is no init in between: a bit length of 32 left over from the junk would put these bytes
  // at position 4 and count them into the final length.
  portable_sha256_update(&context, "abc", 3);
  portable_sha256_final(&context, second);
  EXPECT_EQ(hex(second, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace plx::root
