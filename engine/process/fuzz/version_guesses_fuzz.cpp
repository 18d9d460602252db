// Fuzz target: detection's version guesses over arbitrary input. The first byte picks the reader: a
// product-info.xml document (the rest as its bytes), the "Latest" text of plxdefs.ini, a part file name of
// each part, or a version text with a setup build (the rest as UTF-16LE text). Nothing may throw, and no
// reader may give an unknown value as its guess.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/process/detection/detection_guesses.h"

namespace {

std::wstring Utf16Text(const std::uint8_t* data, std::size_t size) {
  std::wstring text;
  for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  return text;
}

void Check(std::uint32_t guess) {
  if (guess == 0xFFFFFFFF) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0] % 4;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::wstring text = Utf16Text(rest.data(), rest.size());
  switch (selector) {
    case 0: Check(plx::mervik::VersionFromProductInfo(rest)); break;
    case 1: Check(plx::mervik::VersionFromDefinitions(text)); break;
    case 2:
      for (const wchar_t* part : {L"program", L"setup", L"vps"}) Check(plx::mervik::VersionFromPartFile(part, text));
      break;
    default: {
      const std::uint32_t build = size >= 5 ? data[1] | (data[2] << 8) | (data[3] << 16) | (std::uint32_t{data[4]} << 24) : 0;
      Check(plx::mervik::VersionFromText(text, build));
    }
  }
  return 0;
}
