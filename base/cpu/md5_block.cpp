// MD5 over whole blocks through OpenSSL's block transform, which runs its assembly on this processor.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5_Transform is the one public entry to the block function
#include <openssl/md5.h>

#include "base/cpu/hash_blocks.h"

namespace plx::root::detail {

void md5_block(std::uint32_t* state, const void* data, std::size_t blocks) {
  MD5_CTX context;
  context.A = state[0];
  context.B = state[1];
  context.C = state[2];
  context.D = state[3];
  const auto* p = static_cast<const unsigned char*>(data);
  for (; blocks > 0; --blocks, p += 64) MD5_Transform(&context, p);
  state[0] = context.A;
  state[1] = context.B;
  state[2] = context.C;
  state[3] = context.D;
}

}  // namespace plx::root::detail
