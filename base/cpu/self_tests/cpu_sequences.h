// The instruction sequences of the self-tests, each storing its raw result. The self-tests compare these
// results with their stored expectations; the sequences are kept apart so that the expectations can be
// recomputed from a processor known to be correct.
//
// Each sequence raises the processor's invalid-instruction fault when the extension is missing. Reentrant.
#pragma once

#include <cstdint>

namespace plx::root::detail::seq {

void mmx(std::uint64_t out[1]);      // PXOR, PSLLQ 24
void sse2(std::uint8_t out[16]);     // PXOR, PSLLDQ 3
void ssse3(std::uint8_t out[16]);    // PALIGNR 4, PSLLD 3, PSHUFB
void sse41(std::uint64_t out[2]);    // PMULDQ
std::uint32_t sse42();               // CRC32 (Castagnoli) from all ones, no final inversion
std::uint64_t popcnt();              // POPCNT
void aesni(std::uint64_t out[2]);    // AESIMC, AESKEYGENASSIST, AESENC/DEC(LAST)
void pclmul(std::uint64_t out[2]);   // PSLLDQ 3, PCLMULQDQ low x high
void avx(std::uint8_t out[16]);      // VPXOR, VPADDD, VPALIGNR 7
std::uint32_t bmi1();                // ANDN, BEXTR
std::uint32_t bmi2();                // RORX, SARX, MULX, PEXT
std::uint64_t adx();                 // ADOX, ADCX, ADOX, ADCX
void avx2(std::uint8_t out[32]);     // VPERM2I128, VPSHUFB, VPXOR, VPALIGNR 7
void sha(std::uint64_t out[2]);      // SHA1MSG1/MSG2/NEXTE/RNDS4, SHA256RNDS2/MSG1/MSG2
void sha512(std::uint8_t out[32]);   // VSHA512MSG1, VSHA512MSG2, VSHA512RNDS2
void avx512f(std::uint32_t out[16]);
void avx512bw(std::uint16_t out[32]);
void avx512dq(std::uint32_t out[16]);
void avx512vl(std::uint32_t out[4]);
void avx512cd(std::uint32_t out[16]);
void avx512vbmi(std::uint32_t out[16]);

}  // namespace plx::root::detail::seq
