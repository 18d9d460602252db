// Block transforms of the digests: the compression function of MD5, SHA-1 or SHA-256 over `blocks`
// consecutive 64-byte blocks at `data` (any alignment, at least one block), updating the state words at
// `state` in place (host byte order). The variants of one algorithm give identical results and differ only
// in the instruction sets they use; a variant raises the invalid-instruction fault on a processor without
// its sets, so the digests pick one from the processor features.
//
// Plain functions: reentrant, no state, no allocation, no errors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root::detail {

using block_transform = void (*)(std::uint32_t* state, const void* data, std::size_t blocks);

void sha256_block_x86(std::uint32_t* state, const void* data, std::size_t blocks);      // base set
void sha256_block_ssse3(std::uint32_t* state, const void* data, std::size_t blocks);    // SSSE3
void sha256_block_avx(std::uint32_t* state, const void* data, std::size_t blocks);      // AVX
void sha256_block_avx_bmi(std::uint32_t* state, const void* data, std::size_t blocks);  // AVX, BMI1, BMI2
void sha256_block_shaext(std::uint32_t* state, const void* data, std::size_t blocks);   // SHA, SSSE3, SSE4.1

void sha1_block_sse2(std::uint32_t* state, const void* data, std::size_t blocks);
void sha1_block_ssse3(std::uint32_t* state, const void* data, std::size_t blocks);
void sha1_block_avx(std::uint32_t* state, const void* data, std::size_t blocks);
void sha1_block_avx_bmi(std::uint32_t* state, const void* data, std::size_t blocks);
void sha1_block_shaext(std::uint32_t* state, const void* data, std::size_t blocks);

// OpenSSL's MD5 block transform; the state is A, B, C, D.
void md5_block(std::uint32_t* state, const void* data, std::size_t blocks);

}  // namespace plx::root::detail
