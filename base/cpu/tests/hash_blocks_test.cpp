// The block transforms: every variant this processor can run against OpenSSL's compression function, over
// many blocks at once and one at a time, from unaligned data.
#define OPENSSL_SUPPRESS_DEPRECATED  // the raw Transform functions are the independent reference
#include <gtest/gtest.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/cpu/self_tests/cpu_self_tests.h"
#include "base/cpu/cpuid.h"
#include "base/cpu/hash_blocks.h"

namespace plx::root::detail {
namespace {

struct processor {
  bool ssse3, sse41, avx, bmi1, bmi2, sha;
};

processor this_processor() {
  const auto leaf1 = cpuid(1);
  const auto leaf7 = cpuid(0).eax >= 7 ? cpuid(7, 0) : cpuid_regs{};
  const bool os_avx = (leaf1.ecx >> 27 & 1) && cpu_os_avx_state();
  return {(leaf1.ecx >> 9 & 1) != 0, (leaf1.ecx >> 19 & 1) != 0, os_avx && (leaf1.ecx >> 28 & 1),
          (leaf7.ebx >> 3 & 1) != 0,  (leaf7.ebx >> 8 & 1) != 0,  (leaf7.ebx >> 29 & 1) != 0};
}

struct variant {
  const char* name;
  block_transform transform;
  bool (*runs)(const processor&);
};

const variant kSha256[] = {
    {"x86", sha256_block_x86, [](const processor&) { return true; }},
    {"ssse3", sha256_block_ssse3, [](const processor& p) { return p.ssse3; }},
    {"avx", sha256_block_avx, [](const processor& p) { return p.ssse3 && p.avx; }},
    {"avx_bmi", sha256_block_avx_bmi, [](const processor& p) { return p.ssse3 && p.avx && p.bmi1 && p.bmi2; }},
    {"shaext", sha256_block_shaext, [](const processor& p) { return p.sha && p.ssse3 && p.sse41; }},
};
const variant kSha1[] = {
    {"sse2", sha1_block_sse2, [](const processor&) { return true; }},
    {"ssse3", sha1_block_ssse3, [](const processor& p) { return p.ssse3; }},
    {"avx", sha1_block_avx, [](const processor& p) { return p.ssse3 && p.avx; }},
    {"avx_bmi", sha1_block_avx_bmi, [](const processor& p) { return p.ssse3 && p.avx && p.bmi1 && p.bmi2; }},
    {"shaext", sha1_block_shaext, [](const processor& p) { return p.sha && p.ssse3 && p.sse41; }},
};

constexpr std::size_t kBlocks = 9;

// kBlocks blocks of varied bytes, starting `offset` bytes into the buffer.
std::vector<std::uint8_t> message(std::size_t offset) {
  std::vector<std::uint8_t> v(offset + 64 * kBlocks);
  std::uint32_t x = 0x9E3779B9;
  for (auto& b : v) b = static_cast<std::uint8_t>((x = x * 1664525 + 1013904223) >> 24);
  return v;
}

// Arbitrary start states, so that no variant can get by with the initial values built in.
template <std::size_t N>
void start_state(std::uint32_t (&s)[N]) {
  for (std::size_t i = 0; i < N; ++i) s[i] = 0x01234567u * static_cast<std::uint32_t>(i + 1) ^ 0xA5A5A5A5u;
}

// Ways to hand the kBlocks blocks to a transform: at once, one at a time, and in uneven calls.
const struct {
  const char* name;
  std::vector<std::size_t> calls;
} kSplits[] = {
    {"at once", {kBlocks}},
    {"one by one", std::vector<std::size_t>(kBlocks, 1)},
    {"2+4+3", {2, 4, 3}},
};

// Runs every variant that this processor can run over kBlocks blocks, split in each of those ways, from
// several alignments, and compares with `reference` applied block by block.
template <std::size_t N, std::size_t Variants>
void expect_variants_match(const variant (&variants)[Variants],
                           void (*reference)(std::uint32_t (&)[N], const std::uint8_t* block)) {
  const processor cpu = this_processor();
  for (std::size_t offset : {0, 1, 7, 16}) {
    const auto data = message(offset);
    const std::uint8_t* blocks = data.data() + offset;
    std::uint32_t expected[N];
    start_state(expected);
    for (std::size_t i = 0; i < kBlocks; ++i) reference(expected, blocks + 64 * i);
    for (const variant& v : variants) {
      if (!v.runs(cpu)) continue;
      for (const auto& split : kSplits) {
        std::uint32_t state[N];
        start_state(state);
        std::size_t at = 0;
        for (std::size_t n : split.calls) {
          v.transform(state, blocks + 64 * at, n);
          at += n;
        }
        ASSERT_EQ(at, kBlocks) << split.name;
        EXPECT_EQ(0, std::memcmp(state, expected, sizeof(expected))) << v.name << " " << split.name << " at offset "
                                                                     << offset;
      }
    }
  }
}

TEST(HashBlocks, Sha256VariantsMatchTheCompressionFunction) {
  expect_variants_match<8>(kSha256, [](std::uint32_t (&state)[8], const std::uint8_t* block) {
    SHA256_CTX c{};
    std::memcpy(c.h, state, sizeof(state));
    SHA256_Transform(&c, block);
    std::memcpy(state, c.h, sizeof(state));
  });
}

TEST(HashBlocks, Sha1VariantsMatchTheCompressionFunction) {
  expect_variants_match<5>(kSha1, [](std::uint32_t (&state)[5], const std::uint8_t* block) {
    SHA_CTX c{};
    c.h0 = state[0], c.h1 = state[1], c.h2 = state[2], c.h3 = state[3], c.h4 = state[4];
    SHA1_Transform(&c, block);
    const std::uint32_t after[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
    std::memcpy(state, after, sizeof(after));
  });
}

TEST(HashBlocks, Md5MatchesTheCompressionFunction) {
  const auto data = message(3);
  MD5_CTX reference{};
  std::uint32_t state[4];
  start_state(state);
  reference.A = state[0], reference.B = state[1], reference.C = state[2], reference.D = state[3];
  for (std::size_t i = 0; i < kBlocks; ++i) MD5_Transform(&reference, data.data() + 3 + 64 * i);
  md5_block(state, data.data() + 3, kBlocks);
  const std::uint32_t expected[4] = {reference.A, reference.B, reference.C, reference.D};
  EXPECT_EQ(0, std::memcmp(state, expected, sizeof(expected)));
}

}  // namespace
}  // namespace plx::root::detail
