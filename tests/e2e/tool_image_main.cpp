// e2e-tool-image VERSION OUT: writes the release's "tool.exe" of VERSION (1 or 2), a synthetic x64 image
// that the executable filter takes. Version 2 is version 1 with a few data bytes changed, as a rebuild of a
// program with one fix looks, so that its diff is small.
//
// Test tooling; one thread.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/exefilter/synthetic_pe.h"

int main(int argc, char** argv) {
  const std::string version = argc == 3 ? argv[1] : "";
  if (version != "1" && version != "2") {
    std::fputs("usage: e2e-tool-image 1|2 OUT\n", stderr);
    return 2;
  }
  plx::exetransform::SyntheticPe image = plx::exetransform::BuildSyntheticPe(0x8664, 56);
  if (version == "2") {
    const auto [offset, length] = image.regions.at("data");
    for (std::uint32_t at = offset; at < offset + length && at < offset + 16; ++at) image.bytes[at] ^= 0x5A;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.bytes.data()), std::streamsize(image.bytes.size()));
  return out ? 0 : 1;
}
