/*
 * Runs SHA-256 over the shared buffering code: init sets the starting state and picks the engine
 * and the block transform, update and final feed the buffer, and the digest is read from the state
 * afterwards. A null transform marks a finished context, which update and final ignore until init.
 */
#include "base/crypto/sha256.h"

#include <cstring>

#include "base/cpu/sha256/sha256_rounds.h"
#include "base/crypto/block_buffering.h"
#include "base/crypto/block_choice.h"
#include "base/crypto/hash_engine.h"
#include "base/root/root_state.h"

namespace plx::root {

void sha256_init(sha256_context* context) {
  std::memcpy(context->state, detail::kSha256InitialState, sizeof(context->state));
  std::memset(context->buffer, 0, sizeof(context->buffer));
  context->bits_low = context->bits_high = 0;
  context->buffered = 0;
  context->engine = hash_engine_present() ? hash_engine_create(64, 32) : nullptr;
  context->block = choose_sha256_block(CpuInfo.features);
}

void sha256_update(sha256_context* context, const void* data, std::size_t length) {
  if (!context || !data || !context->block || length == 0) return;
  detail::buffered_update(context, data, length);
}

void sha256_final(sha256_context* context) {
  if (!context || !context->block) return;
  detail::buffered_final(context);
}

void sha256_digest(const sha256_context* context, std::uint8_t out[32]) { detail::state_digest(context, out); }

void sha256_finish(sha256_context* context) {
  hash_engine_release(context->engine, 0);
  context->engine = nullptr;
  context->block = nullptr;
}

void sha256_compute(const void* data, std::size_t length, std::uint8_t* out) {
  if (out) std::memset(out, 0, 32);
  sha256_context context;
  sha256_init(&context);
  // Null data is skipped by update, so the result is then the digest of the empty message.
  sha256_update(&context, data, length);
  sha256_final(&context);
  if (out) sha256_digest(&context, out);
  // Needed with or without `out`, since init may have created an engine.
  sha256_finish(&context);
}

}  // namespace plx::root
