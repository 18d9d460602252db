// The self-tests: each sequence's result against its expectation. An expectation holds the defined result
// except in the lanes listed per test, which hold a different value, so a test passes only when exactly
// those lanes mismatch: an instruction that did nothing, or a comparison that always or never matches,
// fails.
#include "base/cpu/self_tests/cpu_self_tests.h"

#include <immintrin.h>

#include <cstring>

#include "base/cpu/self_tests/cpu_operands.h"
#include "base/cpu/self_tests/cpu_sequences.h"

namespace plx::root::detail {
namespace {

constexpr std::uint64_t all_lanes(unsigned lanes) {
  return lanes == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lanes) - 1;
}
constexpr std::uint64_t all_but(unsigned lanes, std::uint64_t differing) { return all_lanes(lanes) & ~differing; }

template <class T, unsigned N>
bool lanes_match(const T (&result)[N], const T (&expected)[N], std::uint64_t pattern) {
  return equal_lanes(result, expected, sizeof(T), N) == pattern;
}

alignas(16) const std::uint64_t kExpectMmx = 0xC614F640B600FF00ull;  // lane 1 differs
alignas(16) const std::uint8_t kExpectSse2[16] = {0x00, 0xFF, 0x00, 0xB6, 0x40, 0xF6, 0x14, 0xC6,
                                                  0x98, 0x76, 0xC4, 0x26, 0x10, 0xC6, 0x64, 0xB6};  // lane 1
const std::uint8_t kExpectSsse3[16] = {0x00, 0x88, 0x00, 0xC9, 0x00, 0x00, 0xA6, 0x00,
                                       0xEB, 0x00, 0x00, 0x3A, 0x00, 0x18, 0x60, 0x00};  // lane 8
alignas(16) const std::uint64_t kExpectSse41[2] = {0x34ADB1160A29C587ull, 0x1C49546703031DA8ull};  // lane 1
constexpr std::uint32_t kExpectSse41ThirdWord = 0xFCFCE257u;
constexpr std::uint32_t kExpectSse42 = 0x5540CFBBu;
constexpr std::uint64_t kExpectPopcnt = 32;
const std::uint64_t kExpectAes[2] = {0xC510FC85C068C14Bull, 0xDAD4098245BAA80Full};
const std::uint64_t kExpectPclmul[2] = {0xA52894B36F000000ull, 0x2E2D06950439E606ull};
const std::uint8_t kExpectAvx[16] = {0xBA, 0x1F, 0x84, 0xE9, 0x4E, 0xB3, 0x18, 0x7D,
                                     0xE2, 0x77, 0xC2, 0x2E, 0x87, 0x73, 0x81, 0x9A};  // lane 10
constexpr std::uint32_t kExpectBmi1 = 0x00006090u;
constexpr std::uint32_t kExpectBmi2 = 0x00021706u;
constexpr std::uint64_t kExpectAdx = 0x8000000600000003ull;
const std::uint8_t kExpectAvx2[32] = {0x6A, 0xCF, 0x34, 0x99, 0xFE, 0x9C, 0xC8, 0x2D, 0x92, 0x2F, 0xAC,
                                      0x1B, 0x01, 0x5D, 0x59, 0xD3, 0xBA, 0x1F, 0x84, 0xE9, 0x4E, 0x4C,
                                      0xE7, 0x7D, 0xE2, 0x21, 0x5C, 0x9B, 0xD2, 0xF3, 0x48, 0x83};  // 5, 21, 22
const std::uint64_t kExpectSha[2] = {0xACF1D7E4BFF68BCAull, 0xDAB09B153422AA49ull};
const std::uint8_t kExpectSha512[32] = {0xB1, 0x8F, 0x55, 0x13, 0x69, 0x6E, 0x3B, 0xE9, 0x9E, 0xFA, 0xFA,
                                        0x52, 0x11, 0x33, 0x48, 0xDD, 0x57, 0x4E, 0xBC, 0x75, 0x34, 0x81,
                                        0xE0, 0x17, 0x6B, 0xD5, 0xBD, 0x9D, 0xE4, 0x06, 0x4F, 0xFF};  // lane 0
const std::uint32_t kExpectAvx512f[16] = {0x2C70135D, 0x9A55706B, 0x2EC9C4BF, 0x229D1833, 0x76110C47, 0xCE8E5DFB,
                                          0x8FDBA0DE, 0xEA0A81C7, 0x86615C17, 0x56D6B503, 0xCEE964DF, 0x423D38D3,
                                          0x2408EB55, 0xFC0E011E, 0x00744FB1, 0x144698B6};  // lane 6
const std::uint16_t kExpectAvx512bw[32] = {
    0xBE83, 0x3090, 0xF6BB, 0x343D, 0x386F, 0x36D1, 0xE6AB, 0x1474, 0x7BDA, 0x3838, 0x76C3,
    0x3838, 0x8EEE, 0xAA6F, 0x5EBE, 0xE2A7, 0x3838, 0x4238, 0x679C, 0xDD3C, 0x91CC, 0x0ACF,
    0x9ED4, 0x4D82, 0x56CF, 0xC120, 0x965B, 0x32F7, 0xF352, 0x26C1, 0x3871, 0x3838};  // lane 20
alignas(64) const std::uint32_t kExpectAvx512dq[16] = {
    0x07546B17, 0x987BCE1D, 0x63AF2C67, 0x3B87F7AA, 0x865B3A37, 0x8D6B6CEA, 0x3ECAA287, 0x7357447E,
    0xC95D7BB1, 0xAE5A8D83, 0x4DB60821, 0xA98699E3, 0xF7A7A111, 0x1FD672F4, 0x7DB44681, 0xFF49ADA5};  // lane 1
constexpr std::uint8_t kAvx512dqByteMask = 0x5A;
constexpr std::uint8_t kExpectAvx512dqXnor = 0x58;  // ~(0xFD ^ 0x5A): only lane 1 of the low eight differs
const std::uint32_t kExpectAvx512vl[4] = {0x3458DBA5, 0x2D72275C, 0x70245F21, 0xCCFF010E};  // lane 1
const std::uint32_t kExpectAvx512cd[16] = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x22,
                                           0x20, 0x117, 0x20, 0x2D, 0x20, 0x20, 0x24, 0x9D};
const std::uint32_t kExpectAvx512vbmi[16] = {0x71BF6385, 0x10C696B8, 0x7B1DB52B, 0x38FEBEF0, 0x610F530C, 0x7D836F49,
                                             0x99378BFD, 0x48EEA771, 0xFC0AC2FC, 0x70263618, 0x8987AA34, 0xA5FB97C1,
                                             0xC16FB335, 0xC023CFE9, 0x3432FA24, 0xE84EAE40};  // lane 2

}  // namespace

__attribute__((target("mmx,sse"))) bool cpu_test_mmx() {
  std::uint64_t raw[1];
  seq::mmx(raw);
  __m64 result, expected;
  std::memcpy(&result, raw, 8);
  std::memcpy(&expected, &kExpectMmx, 8);
  int mask = _mm_movemask_pi8(_mm_cmpeq_pi8(result, expected));
  _mm_empty();
  return mask == static_cast<int>(all_but(8, 1u << 1));
}

void cpu_clear_mmx() { _mm_empty(); }

__attribute__((target("sse2"))) bool cpu_test_sse2() {
  alignas(16) std::uint8_t raw[16];
  seq::sse2(raw);
  __m128i eq = _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(raw)),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(kExpectSse2)));
  return _mm_movemask_epi8(eq) == static_cast<int>(all_but(16, 1u << 1));
}

bool cpu_test_ssse3() {
  std::uint8_t raw[16];
  seq::ssse3(raw);
  return lanes_match(raw, kExpectSsse3, all_but(16, 1u << 8));
}

__attribute__((target("sse4.1"))) bool cpu_test_sse41() {
  alignas(16) std::uint64_t raw[2];
  seq::sse41(raw);
  __m128i product = _mm_load_si128(reinterpret_cast<const __m128i*>(raw));
  __m128i eq = _mm_cmpeq_epi64(product, _mm_load_si128(reinterpret_cast<const __m128i*>(kExpectSse41)));
  const __m128i high_lane = _mm_set_epi64x(-1, 0);
  return _mm_movemask_pd(_mm_castsi128_pd(eq)) == 0x1 && !_mm_testz_si128(product, high_lane) &&
         static_cast<std::uint32_t>(_mm_extract_epi32(product, 2)) == kExpectSse41ThirdWord;
}

bool cpu_test_sse42() { return seq::sse42() == kExpectSse42; }
bool cpu_test_popcnt() { return seq::popcnt() == kExpectPopcnt; }

bool cpu_test_aesni() {
  std::uint64_t raw[2];
  seq::aesni(raw);
  return lanes_match(raw, kExpectAes, all_lanes(2));
}

bool cpu_test_pclmul() {
  std::uint64_t raw[2];
  seq::pclmul(raw);
  return lanes_match(raw, kExpectPclmul, all_lanes(2));
}

bool cpu_test_avx() {
  std::uint8_t raw[16];
  seq::avx(raw);
  return lanes_match(raw, kExpectAvx, all_but(16, 1u << 10));
}

bool cpu_test_bmi1() { return seq::bmi1() == kExpectBmi1; }
bool cpu_test_bmi2() { return seq::bmi2() == kExpectBmi2; }
bool cpu_test_adx() { return seq::adx() == kExpectAdx; }

bool cpu_test_avx2() {
  std::uint8_t raw[32];
  seq::avx2(raw);
  return lanes_match(raw, kExpectAvx2, all_but(32, (1u << 5) | (1u << 21) | (1u << 22)));
}

bool cpu_test_sha() {
  std::uint64_t raw[2];
  seq::sha(raw);
  return lanes_match(raw, kExpectSha, all_lanes(2));
}

bool cpu_test_sha512() {
  std::uint8_t raw[32];
  seq::sha512(raw);
  return lanes_match(raw, kExpectSha512, all_but(32, 1u << 0));
}

bool cpu_test_avx512f() {
  std::uint32_t raw[16];
  seq::avx512f(raw);
  return lanes_match(raw, kExpectAvx512f, all_but(16, 1u << 6));
}

bool cpu_test_avx512bw() {
  std::uint16_t raw[32];
  seq::avx512bw(raw);
  return lanes_match(raw, kExpectAvx512bw, all_but(32, 1u << 20));
}

__attribute__((target("avx512dq"))) bool cpu_test_avx512dq() {
  alignas(64) std::uint32_t raw[16];
  seq::avx512dq(raw);
  __mmask16 eq = _mm512_cmpeq_epi32_mask(_mm512_load_si512(raw), _mm512_load_si512(kExpectAvx512dq));
  __mmask8 low = static_cast<__mmask8>(_cvtmask16_u32(eq) & 0xFF);
  __mmask8 xnor = _kxnor_mask8(low, _cvtu32_mask8(kAvx512dqByteMask));
  _mm256_zeroupper();
  return _cvtmask8_u32(xnor) == kExpectAvx512dqXnor;
}

bool cpu_test_avx512vl() {
  std::uint32_t raw[4];
  seq::avx512vl(raw);
  return lanes_match(raw, kExpectAvx512vl, all_but(4, 1u << 1));
}

bool cpu_test_avx512cd() {
  std::uint32_t raw[16];
  seq::avx512cd(raw);
  return lanes_match(raw, kExpectAvx512cd, all_lanes(16));
}

bool cpu_test_avx512vbmi() {
  std::uint32_t raw[16];
  seq::avx512vbmi(raw);
  return lanes_match(raw, kExpectAvx512vbmi, all_but(16, 1u << 2));
}

}  // namespace plx::root::detail
