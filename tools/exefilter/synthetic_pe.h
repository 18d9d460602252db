// Synthetic PE images for the executable filter's tests: x86, x64 or ARM64 images with code that holds the
// instruction forms the filter codes (between pseudo-random bytes), absolute pointers in data, and every
// table the filter walks: imports with their address table directory, delay-load imports, exports,
// resources, relocations, the load configuration with its safe-handler and control-flow-guard tables, and
// for x64 and ARM64 the exception directory with unwind data (x64 also with the compiler's EH tables).
//
// Test tooling; pure functions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/exefilter/exe_transform.h"

namespace plx::exetransform {

struct SyntheticPe {
  std::vector<std::uint8_t> bytes;
  // File ranges by what they hold ("code", "imports", "delay imports", "exports", "resources", "relocations",
  // "data", "exception entries", "unwind data", "eh tables", "safe handlers", "guard tables").
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> regions;
  std::map<std::uint32_t, int> handler_kinds;  // x64 unwind handlers by RVA

  HandlerKinds Kinds() const;
  bool Changed(const std::vector<std::uint8_t>& other, const std::string& region) const;
};

// machine: 0x014C (x86), 0x8664 (x64) or 0xAA64 (ARM64); 0x0200 (IA-64) and 0x01C4 (ARM) give the tables of
// x64 and ARM64 in their word size, with filler bytes for code. The seed varies the filler bytes.
SyntheticPe BuildSyntheticPe(std::uint16_t machine, std::uint32_t seed = 1);

}  // namespace plx::exetransform
