// The choice of a context's block transform from the processor features, made once when a SHA-1 or SHA-256
// context is initialised. Pure functions.
#pragma once

#include "base/cpu/hash_blocks.h"
#include "base/root/cpu_features.h"

namespace plx::root {

detail::block_transform choose_sha256_block(const CpuFeatures& features);
detail::block_transform choose_sha1_block(const CpuFeatures& features);

}  // namespace plx::root
