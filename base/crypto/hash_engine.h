// The PadLock hash engine behind the SHA-1 and SHA-256 contexts, used only where the processor features
// report it. On the Nano generation the engine takes any number of whole blocks; earlier engines only hash
// whole messages, so blocks are copied to the end of a window that ends at an inaccessible page and the
// engine, asked for one byte more, stops with an access fault there after folding every block it read.
//
// A context belongs to one hash context (one thread at a time). Engine problems never fail a hash: no
// engine, or one that consumed nothing, leaves the blocks to the software transform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root {

struct hash_engine_context {
  std::uint32_t block_size;  // 64
  std::uint32_t state_size;  // 20 for SHA-1, 32 for SHA-256
  void* state;               // 16-byte-aligned scratch inside this allocation
  // The page window of engines without the multi-block mode (null otherwise).
  std::uint8_t* window;
  std::size_t window_length;   // usable bytes
  std::uint8_t* committed_end;  // the inaccessible page starts here
  std::size_t reserved;
};

// Null when the processor has no engine, the root library's heap hooks are missing or memory runs out.
hash_engine_context* hash_engine_create(std::uint32_t block_size, std::uint32_t state_size);
// Hashes whole blocks of `data` into `state` (the context's state words); the bytes consumed, 0 when it did
// nothing.
std::size_t hash_engine_process(hash_engine_context* engine, std::uint32_t* state, const void* data,
                                std::size_t blocks);
constexpr std::uint32_t kHashEngineWipe = 8;
// Frees the window (zero-filled first with kHashEngineWipe) and the context; null is allowed.
void hash_engine_release(hash_engine_context* engine, std::uint32_t flags);

// Whether the features published by the root library report the engine.
bool hash_engine_present();

}  // namespace plx::root
