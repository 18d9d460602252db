// The digest contexts and hash objects: standard vectors and OpenSSL on every block transform this
// processor runs (each forced through the published features), the choice of transform, the padding
// boundaries, pieces, the finishing rules and read faults.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/crypto/basic_hash.h"
#include "base/crypto/block_choice.h"
#include "base/crypto/md5.h"
#include "base/crypto/sha1.h"
#include "base/crypto/sha1_bytewise.h"
#include "base/crypto/sha256.h"
#include "base/root/cpu_features.h"
#include "base/root/root_state.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"

namespace plx::root {
namespace {

using namespace cpu;

// Two lowercase digits per byte, high half first, the form in which the expected digests are
// written.
std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += {digits[p[i] >> 4], digits[p[i] & 15]};
  return s;
}

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // 167 is odd, so the values 13, 180, 91 and so on repeat only after 256 bytes. Neighbouring
  // 64-byte blocks therefore differ, and a block skipped or taken twice changes the digest.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 167 + 13);
  return v;
}

// The reference result; OpenSSL sets `n` to the digest's length, so one helper serves the three
// algorithms.
std::string openssl_hex(const EVP_MD* md, const std::vector<std::uint8_t>& m) {
  std::uint8_t out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(m.data(), m.size(), out, &n, md, nullptr);
  return hex(out, n);
}

// One of our digests fed in pieces of `piece` bytes (0: one call).
enum class algorithm { md5, sha1, sha256 };

std::string ours_hex(algorithm a, const std::vector<std::uint8_t>& m, std::size_t piece) {
  // One more than the size gives a single call for a whole message and keeps the step above zero
  // for an empty one, for which the loops below make no call.
  if (piece == 0) piece = m.size() + 1;
  std::uint8_t out[32];
  switch (a) {
    case algorithm::md5: {
      md5_context c;
      md5_init(&c);
      // The last piece is cut to what remains: 129 bytes in pieces of 100 go in as 100 and 29.
      for (std::size_t at = 0; at < m.size(); at += piece) md5_update(&c, m.data() + at, std::min(piece, m.size() - at));
      md5_final(&c, out);
      return hex(out, 16);
    }
    case algorithm::sha1: {
      sha1_context c;
      sha1_init(&c);
      for (std::size_t at = 0; at < m.size(); at += piece) sha1_update(&c, m.data() + at, std::min(piece, m.size() - at));
      // Without flags this also releases the engine, so SHA-1 needs no separate finishing call as
      // SHA-256 does below.
      sha1_final(&c, out, 0);
      return hex(out, 20);
    }
    case algorithm::sha256: {
      sha256_context c;
      sha256_init(&c);
      for (std::size_t at = 0; at < m.size(); at += piece)
        sha256_update(&c, m.data() + at, std::min(piece, m.size() - at));
      sha256_final(&c);
      sha256_digest(&c, out);
      sha256_finish(&c);
      return hex(out, 32);
    }
  }
  return {};
}

// The feature words that select each back-end, and what the processor must really have to run it.
struct back_end {
  const char* name;
  CpuFeatures selects;
  // Can ask for more than `selects` publishes: the avx_bmi row also requires BMI1 and the shaext
  // row SSE4.1.
  std::uint32_t needs;
  detail::block_transform sha256, sha1;
};

// The avx row carries the Sandy Bridge tuning bit because AVX alone selects the SSSE3 transform;
// with BMI2 beside AVX no tuning bit is needed.
const back_end kBackEnds[] = {
    {"base", {0, 0}, 0, detail::sha256_block_x86, detail::sha1_block_sse2},
    {"ssse3", {kSsse3, 0}, kSsse3, detail::sha256_block_ssse3, detail::sha1_block_ssse3},
    {"avx", {kSsse3 | kAvx, kSandyBridge}, kSsse3 | kAvx, detail::sha256_block_avx, detail::sha1_block_avx},
    {"avx_bmi", {kSsse3 | kAvx | kBmi2, 0}, kSsse3 | kAvx | kBmi1 | kBmi2, detail::sha256_block_avx_bmi,
     detail::sha1_block_avx_bmi},
    {"shaext", {kSsse3 | kSha, 0}, kSsse3 | kSse41 | kSha, detail::sha256_block_shaext, detail::sha1_block_shaext},
};

// Asks the processor itself instead of reading CpuInfo, which the tests overwrite.
CpuFeatures real_features() {
  CpuFeatures f;
  DWORD signature = 0;
  DetectCpuFeatures(&signature, nullptr, nullptr, nullptr, &f);
  return f;
}

// The init functions choose their transform from the global CpuInfo, which these tests replace.
// Each test gets its own fixture object, which copies the record when constructed and puts it back
// afterwards, so a forced choice does not leak into later tests.
class Digests : public ::testing::Test {
 protected:
  void TearDown() override { CpuInfo = saved_; }
  // Publishes `features` as the processor's; false when this processor cannot run what they select.
  bool force(const back_end& b) {
    // All the needed bits must be there: AVX without BMI2 does not qualify for avx_bmi. A refusal
    // leaves CpuInfo as it was.
    if ((real_.features & b.needs) != b.needs) return false;
    // Replaces the real bits instead of adding to them, so a processor with the SHA extensions
    // still runs the base transform when zeros are published.
    CpuInfo.features = b.selects;
    return true;
  }
  cpu_info_record saved_ = CpuInfo;
  CpuFeatures real_ = real_features();
};

// The messages are an empty one, one that fits a block with its padding, one of 56 bytes whose
// padding spills into a second block, and a million bytes, which are exactly 15,625 blocks and
// leave the padding a block of its own.
TEST_F(Digests, StandardVectorsOnEveryBackEnd) {
  const std::string million_a(1000000, 'a');
  const struct {
    std::string message;
    const char *md5, *sha1, *sha256;
  } vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million_a, "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Counts the rows that ran, since skipped ones fail nothing and a run without any would
  // otherwise pass.
  int forced = 0;
  for (const back_end& b : kBackEnds) {
    if (!force(b)) continue;
    ++forced;
    for (const auto& v : vectors) {
      const std::vector<std::uint8_t> m(v.message.begin(), v.message.end());
      EXPECT_EQ(ours_hex(algorithm::md5, m, 0), v.md5) << b.name << ", length " << m.size();
      EXPECT_EQ(ours_hex(algorithm::sha1, m, 0), v.sha1) << b.name << ", length " << m.size();
      EXPECT_EQ(ours_hex(algorithm::sha256, m, 0), v.sha256) << b.name << ", length " << m.size();
    }
  }
  EXPECT_GE(forced, 2) << "every x86-64 processor runs the base and SSSE3 back-ends";
}

// The contexts pick the transform the published features select.
TEST_F(Digests, InitTakesTheTransformOfThePublishedFeatures) {
  for (const back_end& b : kBackEnds) {
    CpuInfo.features = b.selects;
    sha256_context s;
    sha256_init(&s);
    sha1_context h;
    sha1_init(&h);
    EXPECT_EQ(s.block, b.sha256) << b.name;
    EXPECT_EQ(h.block, b.sha1) << b.name;
    // Expects a processor without the hash engine; where hash_engine_present() is true, init asks
    // for one.
    EXPECT_EQ(s.engine, nullptr);
    sha256_finish(&s);
    sha1_final(&h, nullptr, kSha1FinishWithoutOutput);
  }
}

// Calls the choice directly, without CpuInfo and without running a transform, so any combination
// can be tried on any processor. The cases fix the precedence: SSSE3 is required for everything
// above the base, then come SHA, AVX with BMI2, AVX with the Sandy Bridge tuning, and plain SSSE3.
TEST(BlockChoice, RulesOfTheFeatureWords) {
  const struct {
    CpuFeatures f;
    detail::block_transform sha256;
  } cases[] = {
      {{kSse2 | kAvx | kBmi2 | kSha, kSandyBridge}, detail::sha256_block_x86},  // nothing counts without SSSE3
      {{kSsse3 | kSha | kAvx | kBmi2, 0}, detail::sha256_block_shaext},         // SHA wins over AVX
      {{kSsse3 | kAvx, 0}, detail::sha256_block_ssse3},                         // AVX alone is not preferred
      {{kSsse3 | kAvx, kSandyBridge}, detail::sha256_block_avx},
      {{kSsse3 | kAvx | kBmi2, kSandyBridge}, detail::sha256_block_avx_bmi},
      {{kSsse3 | kBmi2, 0}, detail::sha256_block_ssse3},  // BMI2 needs AVX
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_sha256_block(c.f), c.sha256) << std::hex << c.f.features << "/" << c.f.tuning;
  }
  // SHA-1 follows the same rule for AVX with BMI2, but its fallback without features is the SSE2
  // transform.
  EXPECT_EQ(choose_sha1_block({kSsse3 | kAvx | kBmi2, 0}), detail::sha1_block_avx_bmi);
  EXPECT_EQ(choose_sha1_block({0, 0}), detail::sha1_block_sse2);
}

// Lengths around both padding branches and the block size, fed whole and in pieces, on every back-end.
TEST_F(Digests, MatchOpenSslAtPaddingBoundariesAndInPieces) {
  // Padding takes at least 9 bytes, the marker and an 8-byte length: 55 bytes still fit one block
  // with it, 56 need a second, and 119 and 120 repeat this one block further on.
  const std::size_t lengths[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096 + 17};
  // 0 is one call; 1 fills each block bytewise; 13 straddles block ends; 64 stays aligned with
  // them; 100 brings more than a block and leaves a remainder that the next call has to complete.
  const std::size_t pieces[] = {0, 1, 13, 64, 100};
  for (const back_end& b : kBackEnds) {
    if (!force(b)) continue;
    for (std::size_t n : lengths) {
      const auto m = pattern(n);
      const std::string md5 = openssl_hex(EVP_md5(), m), sha1 = openssl_hex(EVP_sha1(), m),
                        sha256 = openssl_hex(EVP_sha256(), m);
      for (std::size_t piece : pieces) {
        // ASSERT ends the test at the first mismatch, and the message gives the back-end, length
        // and piece to repeat.
        ASSERT_EQ(ours_hex(algorithm::md5, m, piece), md5) << b.name << " " << n << "/" << piece;
        ASSERT_EQ(ours_hex(algorithm::sha1, m, piece), sha1) << b.name << " " << n << "/" << piece;
        ASSERT_EQ(ours_hex(algorithm::sha256, m, piece), sha256) << b.name << " " << n << "/" << piece;
      }
    }
  }
}

TEST(DigestFunctions, ComputeFunctionsAndBytewiseCore) {
  const auto m = pattern(300);
  std::uint8_t out[32];
  md5_compute(m.data(), m.size(), out);
  EXPECT_EQ(hex(out, 16), openssl_hex(EVP_md5(), m));
  // Overwrites the MD5 result with a known filler, so the 20 bytes compared next must come from
  // sha1_compute.
  std::memset(out, 0xEE, sizeof(out));
  sha1_compute(m.data(), m.size(), out);
  EXPECT_EQ(hex(out, 20), openssl_hex(EVP_sha1(), m));
  sha256_compute(m.data(), m.size(), out);
  EXPECT_EQ(hex(out, 32), openssl_hex(EVP_sha256(), m));
  sha256_compute(m.data(), m.size(), nullptr);  // no result wanted: no crash

  // The lengths cover both padding branches and a message that ends on a block boundary. For 0 the
  // vector's data() may be null, which the bytewise update never reads.
  for (std::size_t n : {0, 55, 56, 64, 65, 300}) {
    const std::vector<std::uint8_t> part(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(n));
    sha1_bytewise_context c;
    sha1_bytewise_init(&c);
    sha1_bytewise_update(&c, part.data(), part.size());
    sha1_bytewise_final(&c, out);
    EXPECT_EQ(hex(out, 20), openssl_hex(EVP_sha1(), part)) << n;
  }
}

TEST(Sha1Final, FlagsDecideWhatRemainsOfTheContext) {
  const std::string abc = "abc";
  std::uint8_t out[20];
  sha1_context c;

  sha1_init(&c);
  sha1_update(&c, "junk", 4);
  // Writes the digest of the junk as well; only the state left behind matters here, and the next
  // update relies on it without another init.
  sha1_final(&c, out, kSha1Reinitialize);
  sha1_update(&c, abc.data(), abc.size());
  sha1_final(&c, out, 0);
  EXPECT_EQ(hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d") << "reinitialised for a new message";
  EXPECT_EQ(c.block, nullptr) << "without flags the context is finished";
  // Removes the digest just written, so the zeros compared below show that neither call produced
  // output.
  std::memset(out, 0, sizeof(out));
  sha1_update(&c, abc.data(), abc.size());
  sha1_final(&c, out, 0);
  EXPECT_EQ(hex(out, 20), std::string(40, '0')) << "a finished context takes nothing";

  sha1_init(&c);
  sha1_update(&c, abc.data(), abc.size());
  sha1_final(&c, nullptr, 0);
  EXPECT_NE(c.block, nullptr) << "no output and no flag: nothing happens";
  // The right digest here shows that the call before added no padding: the context still held just
  // the three message bytes.
  sha1_final(&c, out, 0);
  EXPECT_EQ(hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");

  sha1_init(&c);
  sha1_update(&c, abc.data(), abc.size());
  // The wipe belongs to the release, so it is passed without the two flags that keep the context
  // usable.
  sha1_final(&c, out, kSha1Wipe);
  const sha1_context zero{};
  // The x64 layout has no gaps, with 20 + 64 + 12 = 96 bytes before the two pointers, so comparing
  // raw memory compares the fields and nothing else.
  EXPECT_EQ(0, std::memcmp(&c, &zero, sizeof(c))) << "wiped";

  sha1_init(&c);
  c.buffered = 65;  // impossible count: updates are ignored
  sha1_update(&c, abc.data(), abc.size());
  // Three accepted bytes would have made this 24.
  EXPECT_EQ(c.bits_low, 0u);
}

TEST(HashObjects, ComputeAndFinalDigest) {
  const std::string abc = "abc";
  md5 m;
  EXPECT_EQ(hex(m.compute(abc.data(), 3).data(), 16), "900150983cd24fb0d6963f7d28e17f72");
  sha256 s;
  // Kept as the reference for the piecewise and repeated runs below.
  const digest d = s.compute(abc.data(), 3);
  ASSERT_EQ(d.size(), 32u);
  EXPECT_EQ(hex(d.data(), 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  s.init();
  s.update("ab", 2);
  s.update("c", 1);
  EXPECT_EQ(s.final_digest(), d);
  // A second final without init produces nothing; init starts again.
  EXPECT_EQ(s.final_digest(), digest(32));
  s.init();
  s.update(abc.data(), 3);
  EXPECT_EQ(s.final_digest(), d);

  m.init();
  m.update(abc.data(), 3);
  EXPECT_EQ(hex(m.final_digest().data(), 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(HashObjects, ADigestOfSizeZeroIsRefused) {
  // A digest size of zero is the condition under test; `inits` records whether hashing was started
  // before the refusal.
  struct sizeless final : detail::basic_hash {
    void init() override { ++inits; }
    void update(const void*, std::uint32_t) override {}
    void final(std::uint8_t*) override {}
    unsigned digest_size() const override { return 0; }
    int inits = 0;
  } hash;
  // The unary plus turns each lambda into a plain function pointer. Without it the two have
  // different types and the list has no common element type.
  for (auto call : {+[](sizeless& h) { h.compute("x", 1); }, +[](sizeless& h) { h.final_digest(); }}) {
    try {
      call(hash);
      // Reached only when the call returned normally. ADD_FAILURE does not leave the test, so the
      // other call is still tried.
      ADD_FAILURE() << "no exception";
    } catch (const exceptions::error& e) {
      EXPECT_STREQ(e.what(), "The digest is not initialized!");
    }
  }
  EXPECT_EQ(hash.inits, 0) << "refused before hashing";
}

// Memory that faults while it is hashed is a read fault for the caller, not a digest of whatever was read.
TEST(HashObjects, GuardedUpdateReportsAReadFault) {
  // Reserved pages without committed memory fault on the first read, and the 4096 bytes hashed lie
  // wholly inside the reservation.
  void* reserved = VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(reserved, nullptr);
  sha256 s;
  s.init();
  // Clears the thread's last error, so the value checked below must come from the guarded call.
  SetLastError(0);
  EXPECT_EQ(s.update_guarded(reserved, 4096), static_cast<DWORD>(ERROR_READ_FAULT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
  // MEM_RELEASE takes the base address of the reservation and a size of zero.
  VirtualFree(reserved, 0, MEM_RELEASE);

  // A fault must not spoil the object for good: after init it hashes a new message correctly.
  s.init();
  EXPECT_EQ(s.update_guarded("abc", 3), 0u);
  EXPECT_EQ(hex(s.final_digest().data(), 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace plx::root
