// The engine instructions are written as their encodings: the assembler does not know them.
//   F3 0F A7 C8  rep xcryptecb    F3 0F A7 D0  rep xcryptcbc
//   F3 0F A6 C8  rep xsha1        F3 0F A6 D0  rep xsha256      F3 0F A6 E0  rep xsha512
//   F3 0F A6 C0  rep montmul      0F A7 C0     xstore
#include "base/cpu/padlock.h"

namespace plx::root::detail {
namespace {
// Rewriting the flags register tells the engine that key and control word may have changed.
// The flags go through the stack, below the red zone of the calling frame.
inline void reload_engine_key() { asm volatile("subq $128, %%rsp\n\tpushfq\n\tpopfq\n\taddq $128, %%rsp" ::: "cc"); }
}  // namespace

void padlock_aes_ecb(const void* key_schedule, const void* control_word, const void* input, void* output,
                     std::size_t blocks) {
  reload_engine_key();
  asm volatile(".byte 0xF3, 0x0F, 0xA7, 0xC8"
               : "+S"(input), "+D"(output), "+c"(blocks)
               : "d"(control_word), "b"(key_schedule)
               : "memory", "cc");
}

void padlock_aes_cbc(const void* key_schedule, const void* control_word, const void* input, void* output,
                     std::size_t blocks, void* iv) {
  reload_engine_key();
  asm volatile(".byte 0xF3, 0x0F, 0xA7, 0xD0"
               : "+S"(input), "+D"(output), "+c"(blocks), "+a"(iv)
               : "d"(control_word), "b"(key_schedule)
               : "memory", "cc");
}

void padlock_sha1_message(const void* input, void* state, std::size_t bytes) {
  std::size_t done = 0;
  asm volatile(".byte 0xF3, 0x0F, 0xA6, 0xC8" : "+S"(input), "+D"(state), "+c"(bytes), "+a"(done) : : "memory", "cc");
}

void padlock_sha256_message(const void* input, void* state, std::size_t bytes) {
  std::size_t done = 0;
  asm volatile(".byte 0xF3, 0x0F, 0xA6, 0xD0" : "+S"(input), "+D"(state), "+c"(bytes), "+a"(done) : : "memory", "cc");
}

// An accumulator of all ones selects the engine's multi-block mode, in which the count is in blocks.
void padlock_sha1_blocks(const void* input, void* state, std::size_t blocks) {
  std::size_t mode = ~std::size_t{0};
  asm volatile(".byte 0xF3, 0x0F, 0xA6, 0xC8" : "+S"(input), "+D"(state), "+c"(blocks), "+a"(mode) : : "memory", "cc");
}

void padlock_sha256_blocks(const void* input, void* state, std::size_t blocks) {
  std::size_t mode = ~std::size_t{0};
  asm volatile(".byte 0xF3, 0x0F, 0xA6, 0xD0" : "+S"(input), "+D"(state), "+c"(blocks), "+a"(mode) : : "memory", "cc");
}

void padlock_sha512_blocks(const void* input, void* state, std::size_t blocks) {
  std::size_t mode = ~std::size_t{0};
  asm volatile(".byte 0xF3, 0x0F, 0xA6, 0xE0" : "+S"(input), "+D"(state), "+c"(blocks), "+a"(mode) : : "memory", "cc");
}

void padlock_montmul(std::uint32_t bits, std::uint32_t zero, void* parameters) {
  std::size_t count = bits, accumulator = zero;
  asm volatile(".byte 0xF3, 0x0F, 0xA6, 0xC0" : "+S"(parameters), "+c"(count), "+a"(accumulator) : : "memory", "cc");
}

std::uint32_t padlock_rng_store(void* output) {
  std::uint32_t status;
  std::size_t quality = 1;
  asm volatile(".byte 0x0F, 0xA7, 0xC0" : "=a"(status), "+D"(output), "+d"(quality) : : "memory", "cc");
  return status & 0x1F;
}

}  // namespace plx::root::detail
