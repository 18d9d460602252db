#include "base/crypto/sha1.h"

#include <cstring>

#include "base/cpu/sha1/sha1_rounds.h"
#include "base/crypto/block_buffering.h"
#include "base/crypto/block_choice.h"
#include "base/crypto/hash_engine.h"
#include "base/root/root_state.h"

namespace plx::root {

void sha1_init(sha1_context* context) {
  std::memcpy(context->state, detail::kSha1InitialState, sizeof(context->state));
  std::memset(context->buffer, 0, sizeof(context->buffer));
  context->bits_low = context->bits_high = 0;
  context->buffered = 0;
  context->engine = hash_engine_present() ? hash_engine_create(64, 20) : nullptr;
  context->block = choose_sha1_block(CpuInfo.features);
}

void sha1_update(sha1_context* context, const void* data, std::size_t length) {
  if (!context || !data || !context->block || context->buffered > 64 || length == 0) return;
  detail::buffered_update(context, data, length);
}

void sha1_final(sha1_context* context, std::uint8_t* out, std::uint32_t flags) {
  if (!context || !context->block) return;
  if (!out && (flags & kSha1FinishWithoutOutput) == 0) return;
  detail::buffered_final(context);
  if (out) detail::state_digest(context, out);
  if (flags & (kSha1FinishWithoutOutput | kSha1Reinitialize)) {
    if (flags & kSha1Reinitialize) {
      hash_engine_release(context->engine, 0);
      sha1_init(context);
    }
    return;
  }
  hash_engine_release(context->engine, flags & kSha1Wipe ? kHashEngineWipe : 0);
  context->engine = nullptr;
  context->block = nullptr;
  if (flags & kSha1Wipe) std::memset(context, 0, sizeof(*context));
}

void sha1_compute(const void* data, std::size_t length, std::uint8_t* out) {
  if (out) std::memset(out, 0, 20);
  sha1_context context;
  sha1_init(&context);
  sha1_update(&context, data, length);
  sha1_final(&context, out, kSha1FinishWithoutOutput);
  hash_engine_release(context.engine, 0);
}

}  // namespace plx::root
