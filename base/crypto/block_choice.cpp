#include "base/crypto/block_choice.h"

namespace plx::root {

namespace {

struct transforms {
  detail::block_transform base, ssse3, avx, avx_bmi, shaext;
};

// The base variant; with SSSE3 its variant, which the SHA extensions replace outright; else with AVX the
// AVX+BMI variant when BMI2 is there, the plain AVX one only on processors that prefer it.
detail::block_transform choose(const CpuFeatures& f, const transforms& t) {
  if ((f.features & cpu::kSsse3) == 0) return t.base;
  if (f.features & cpu::kSha) return t.shaext;
  if ((f.features & cpu::kAvx) == 0) return t.ssse3;
  if (f.features & cpu::kBmi2) return t.avx_bmi;
  return (f.tuning & cpu::kSandyBridge) ? t.avx : t.ssse3;
}

}  // namespace

detail::block_transform choose_sha256_block(const CpuFeatures& features) {
  return choose(features, {detail::sha256_block_x86, detail::sha256_block_ssse3, detail::sha256_block_avx,
                           detail::sha256_block_avx_bmi, detail::sha256_block_shaext});
}

detail::block_transform choose_sha1_block(const CpuFeatures& features) {
  return choose(features, {detail::sha1_block_sse2, detail::sha1_block_ssse3, detail::sha1_block_avx,
                           detail::sha1_block_avx_bmi, detail::sha1_block_shaext});
}

}  // namespace plx::root
