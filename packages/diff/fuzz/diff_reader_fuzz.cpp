// Fuzz target: diff application over arbitrary diff bytes against a fixed old package. Every record is
// bounds-checked against both packages, so nothing may fault; a diff that applies hands out a package of
// exactly the announced size and a signature of at most 64 bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "packages/formats/chunk_stream.h"
#include "packages/diff/diff_format.h"
#include "packages/diff/pkg_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::mervik;
  static const std::vector<std::uint8_t> old_package = [] {
    std::vector<std::uint8_t> bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + (i >> 8));
    return bytes;
  }();
  // The diff storage allocates the size a diff announces (up to its cap); the harness keeps that small.
  if (size >= 25 && ReadLe32(data + 21) > (1u << 20)) return 0;
  std::vector<std::uint8_t> rebuilt;
  std::vector<std::uint8_t> signature;
  if (RebuildFromDiff(old_package, std::span<const std::uint8_t>(data, size), &rebuilt, &signature) == 0) {
    if (rebuilt.size() != ReadLe32(data + 21) || signature.size() > kMaxDiffSignature) std::abort();
  }
  return 0;
}
