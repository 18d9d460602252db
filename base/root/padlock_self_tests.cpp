#include "base/root/padlock_self_tests.h"

#include <cstdint>
#include <cstring>

#include "base/cpu/padlock.h"

namespace plx::root::detail {
namespace {

// --- Hashing ---------------------------------------------------------------------------------------------

constexpr std::uint32_t kSha1Init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
constexpr std::uint32_t kSha256Init[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                          0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::uint64_t kSha512Init[8] = {0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B,
                                          0xA54FF53A5F1D36F1, 0x510E527FADE682D1, 0x9B05688C2B3E6C1F,
                                          0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179};
// Digests of the bytes 0..127 and of 128 zero bytes, as state words.
constexpr std::uint32_t kSha1Of0To127[5] = {0xE6434BC4, 0x01F98603, 0xD7EDA504, 0x790C98C6, 0x7385D535};
constexpr std::uint32_t kSha256Of0To127[8] = {0x471FB943, 0xAA23C511, 0xF6F72F8D, 0x1652D9C8,
                                              0x80CFA392, 0xAD805031, 0x20547703, 0xE56A2BE5};
constexpr std::uint64_t kSha512Of128Zeros[8] = {0xAB942F526272E456, 0xED68A979F5020290, 0x5CA903A141ED9844,
                                                0x3567B11EF0BF25A5, 0x52D639051A01BE58, 0x558122C58E3DE07D,
                                                0x749EE59DED36ACF0, 0xC55CD91924D6BA11};

// The 128-byte message followed by its padding block (for 64-byte blocks: one block, 1024 bits).
struct alignas(16) padded_message {
  std::uint8_t bytes[192];
};

padded_message message_0_to_127() {
  padded_message m{};
  for (int i = 0; i < 128; ++i) m.bytes[i] = static_cast<std::uint8_t>(i);
  m.bytes[128] = 0x80;
  m.bytes[190] = 0x04;  // 1024 bits, big-endian in the last 8 bytes
  return m;
}

}  // namespace

bool padlock_hash_test(bool multi_block) {
  const padded_message m = message_0_to_127();
  alignas(16) std::uint32_t sha1[32], sha256[32];
  std::memcpy(sha1, kSha1Init, sizeof kSha1Init);
  std::memcpy(sha256, kSha256Init, sizeof kSha256Init);
  if (multi_block) {
    padlock_sha1_blocks(m.bytes, sha1, 3);
    padlock_sha256_blocks(m.bytes, sha256, 3);
  } else {
    padlock_sha1_message(m.bytes, sha1, 128);
    padlock_sha256_message(m.bytes, sha256, 128);
  }
  return std::memcmp(sha1, kSha1Of0To127, sizeof kSha1Of0To127) == 0 &&
         std::memcmp(sha256, kSha256Of0To127, sizeof kSha256Of0To127) == 0;
}

bool padlock_sha512_test() {
  alignas(16) std::uint8_t blocks[256] = {};
  blocks[128] = 0x80;
  blocks[254] = 0x04;  // 1024 bits, big-endian in the last 16 bytes
  alignas(16) std::uint64_t state[16];
  std::memcpy(state, kSha512Init, sizeof kSha512Init);
  padlock_sha512_blocks(blocks, state, 2);
  return std::memcmp(state, kSha512Of128Zeros, sizeof kSha512Of128Zeros) == 0;
}

namespace {

// --- AES key schedules -----------------------------------------------------------------------------------

std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t p = 0;
  while (b) {
    if (b & 1) p ^= a;
    a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return p;
}

std::uint8_t sbox(std::uint8_t x) {
  std::uint8_t inv = 0;
  for (int c = 1; c < 256 && x; ++c)
    if (gf_mul(x, static_cast<std::uint8_t>(c)) == 1) inv = static_cast<std::uint8_t>(c);
  std::uint8_t s = inv;
  for (int i = 1; i <= 4; ++i) s ^= static_cast<std::uint8_t>((inv << i) | (inv >> (8 - i)));
  return s ^ 0x63;
}

// Encryption schedule of FIPS 197 as bytes: (rounds + 1) * 16.
}  // namespace

void aes_expand_key(const std::uint8_t* key, int key_words, std::uint8_t* schedule) {
  const int rounds = key_words + 6, total = 4 * (rounds + 1);
  std::memcpy(schedule, key, 4 * key_words);
  std::uint8_t rcon = 1;
  for (int i = key_words; i < total; ++i) {
    std::uint8_t t[4];
    std::memcpy(t, schedule + 4 * (i - 1), 4);
    if (i % key_words == 0) {
      const std::uint8_t first = t[0];
      t[0] = sbox(t[1]) ^ rcon;
      t[1] = sbox(t[2]);
      t[2] = sbox(t[3]);
      t[3] = sbox(first);
      rcon = gf_mul(rcon, 2);
    } else if (key_words > 6 && i % key_words == 4) {
      for (auto& b : t) b = sbox(b);
    }
    for (int j = 0; j < 4; ++j) schedule[4 * i + j] = schedule[4 * (i - key_words) + j] ^ t[j];
  }
}

// The equivalent inverse cipher's schedule: round keys in reverse order, the inner ones through
// InvMixColumns, which is what the engine expects for decryption with a software key.
void aes_inverse_schedule(const std::uint8_t* enc, int rounds, std::uint8_t* dec) {
  for (int r = 0; r <= rounds; ++r) {
    const std::uint8_t* in = enc + 16 * (rounds - r);
    std::uint8_t* out = dec + 16 * r;
    if (r == 0 || r == rounds) {
      std::memcpy(out, in, 16);
      continue;
    }
    for (int c = 0; c < 4; ++c) {
      const std::uint8_t* a = in + 4 * c;
      for (int row = 0; row < 4; ++row)
        out[4 * c + row] = gf_mul(a[row], 14) ^ gf_mul(a[(row + 1) % 4], 11) ^ gf_mul(a[(row + 2) % 4], 13) ^
                           gf_mul(a[(row + 3) % 4], 9);
    }
  }
}

namespace {

// Control word: round count, software key (bit 7), decryption (bit 9), key size (bits 10-11).
struct alignas(16) control_word {
  std::uint32_t word[4];
};
control_word control(int rounds, bool decrypt, int key_size_code) {
  return {{static_cast<std::uint32_t>(rounds) | (1u << 7) | (decrypt ? 1u << 9 : 0) |
               (static_cast<std::uint32_t>(key_size_code) << 10),
           0, 0, 0}};
}

template <int KeyBytes, int Step, int Start>
void pattern_key(std::uint8_t (&key)[KeyBytes]) {
  for (int i = 0; i < KeyBytes; ++i) key[i] = static_cast<std::uint8_t>(i * Step + Start);
}

// Last block of the CBC decryption, as little-endian words.
constexpr std::uint32_t kExpectedLastBlock[4] = {0xA973CDA7, 0xB1CDD493, 0x12ADD70B, 0xBA5ABE40};

}  // namespace

bool padlock_aes_test() {
  std::uint8_t key128[16], key192[24], key256[32];
  pattern_key<16, 0x11, 1>(key128);
  pattern_key<24, 0x0D, 7>(key192);
  pattern_key<32, 0x1F, 3>(key256);
  alignas(16) std::uint8_t enc[15 * 16], dec[15 * 16];
  alignas(16) std::uint8_t data[64], out[64];
  for (int i = 0; i < 64; ++i) data[i] = static_cast<std::uint8_t>(i * 0x3B + 0x11);

  aes_expand_key(key128, 4, enc);
  control_word cw = control(10, false, 0);
  padlock_aes_ecb(enc, &cw, data, out, 4);

  aes_expand_key(key192, 6, enc);
  cw = control(12, false, 1);
  padlock_aes_ecb(enc, &cw, out, data, 3);
  std::memcpy(data + 48, out + 48, 16);

  aes_expand_key(key256, 8, enc);
  aes_inverse_schedule(enc, 14, dec);
  cw = control(14, true, 2);
  alignas(16) std::uint8_t iv[16];
  std::memcpy(iv, "PadLockSelfTest!", 16);
  padlock_aes_cbc(dec, &cw, data, out, 4, iv);
  return std::memcmp(out + 48, kExpectedLastBlock, sizeof kExpectedLastBlock) == 0;
}

void padlock_rng_probe() {
  alignas(16) std::uint8_t value[16];
  (void)padlock_rng_store(value);
}

}  // namespace plx::root::detail
