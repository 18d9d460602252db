// Fuzz target: the check of downloaded bytes, plain and compressed (both signature passes and the unpacking in
// between), over arbitrary content. The first byte chooses the form and whether an expected value (the last 64
// bytes) is asked for. The verdict is one of the check's codes, and a plain check never changes the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/download/content_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool compressed = data[0] & 1;
  const bool with_expected = data[0] & 2;
  const std::vector<std::uint8_t> original(data + 1, data + size);
  std::vector<std::uint8_t> expected;
  if (with_expected && original.size() >= 64) expected.assign(original.end() - 64, original.end());
  std::vector<std::uint8_t> content = original;
  const std::uint32_t verdict = plx::downloader::VerifyDownloadedContent(content, compressed, expected, L"fuzz");
  if (verdict != 0 && verdict != 0xA001 && verdict != 0xA002 && verdict != 0xA006 && verdict != 8) std::abort();
  if (!compressed && content != original) std::abort();
  return 0;
}
