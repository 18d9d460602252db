// The byte-oriented SHA-1 core: each byte goes into the block buffer with a running count, no processor
// dispatch and no engine. It hashes the metadata of submitted samples.
//
// A context belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root {

struct sha1_bytewise_context {
  std::uint32_t state[5];
  std::uint8_t block[64];
  std::uint32_t count;       // bytes in `block`
  std::uint64_t total_bytes;
};

void sha1_bytewise_init(sha1_bytewise_context* context);
void sha1_bytewise_update(sha1_bytewise_context* context, const void* data, std::size_t length);
// Pads and writes the 20-byte digest.
void sha1_bytewise_final(sha1_bytewise_context* context, std::uint8_t* out);

}  // namespace plx::root
