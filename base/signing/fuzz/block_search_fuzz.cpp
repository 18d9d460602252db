// Fuzz target: the footer and text-block searches over arbitrary file tails. Whatever a search reports must
// lie inside the file, and a second run over the same bytes must report the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/signing/block_search.h"
#include "base/signing/signature_kinds.h"

namespace {

constexpr std::uint32_t k_flag_words[] = {1, 2, 3, 4, 5, 0x12, 0x21, 0x31, 0x41, 0x1004, 0x10000};

void check(const plx::root::found_block& found, std::size_t size) {
  const std::uint32_t n = plx::root::signature_size_of(found.kind);
  if (n == 0) std::abort();
  const std::uint64_t block = plx::root::is_text_kind(found.kind) ? plx::root::text_block_size_of(found.kind)
                                                                  : n + plx::root::k_magic_size;
  if (found.offset > size || block > size - found.offset) std::abort();
  for (std::uint32_t i = n; i < found.signature.size(); ++i) {
    if (found.signature[i] != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const std::uint32_t flags : k_flag_words) {
    plx::root::memory_block_source source(data, size);
    plx::root::found_block first;
    const bool found = plx::root::locate_in_tail(source, flags, first);
    if (!found) continue;
    check(first, size);
    plx::root::found_block again;
    if (!plx::root::locate_in_tail(source, flags, again) || again.kind != first.kind || again.offset != first.offset ||
        std::memcmp(again.signature.data(), first.signature.data(), first.signature.size()) != 0) {
      std::abort();
    }
  }
  return 0;
}
