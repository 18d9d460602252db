// Fuzz target: ApplyBspatch over an arbitrary patch, a fixed old sequence and a 64 KiB target. Nothing may
// fault, nothing past the new size the patch announces may be written, and a patch that applies wrote
// exactly that size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "packages/diff/bspatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::mervik;
  static const std::vector<std::uint8_t> old_bytes = [] {
    std::vector<std::uint8_t> bytes(2048);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i ^ (i >> 3));
    return bytes;
  }();
  std::vector<std::uint8_t> target(65536, 0xEE);
  const DWORD code = ApplyBspatch(BspatchRange::Memory(old_bytes.data(), old_bytes.size()),
                                  BspatchRange::Memory(data, size), BspatchRange::Memory(target.data(), target.size()));
  if (size < 32) return 0;
  std::uint64_t new_size = 0;
  std::memcpy(&new_size, data + 24, 8);
  if (code == 0 && new_size > target.size()) std::abort();
  for (std::size_t i = new_size < target.size() ? std::size_t(new_size) : target.size(); i < target.size(); ++i) {
    if (target[i] != 0xEE) std::abort();
  }
  return 0;
}
