// Signing a whole file's bytes in place with the project's test keys: every footer and text-block kind,
// the chained footers (each signing everything before it), the paired kind-0 blocks, text blocks inside an
// XML comment, and PE images whose certificate table stays last (the footers go in front of it, padded to
// its alignment, and the table's entry moves with it).
//
// Test tooling. Pure functions over byte vectors (the keys are read from tests/keys); any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::sign {

struct sign_request {
  // Outermost last: {5, 1} writes a kind-5 footer and then a kind-1 footer after it.
  std::vector<int> kinds;
  // One key per kind; missing ones take the kind's first key.
  std::vector<int> keys;
  // Text blocks go inside "<!-- " and " -->".
  bool xml_comment = false;
  // 0x20, 0x30 or 0x40: kind-0 blocks are signed for that text mode (SHA-256 and its keys).
  std::uint32_t text_mode = 0;
};

// The key the check tries first for a kind (and text mode).
int default_key(int kind, std::uint32_t text_mode);

// "5", "7+5+1", "0+0"; throws std::invalid_argument for anything else.
std::vector<int> parse_kinds(const std::string& text);

// Signs `file`; throws std::invalid_argument for a kind it cannot write and std::runtime_error when a key
// cannot be used.
void sign_bytes(std::vector<std::uint8_t>& file, const sign_request& request);

}  // namespace plx::sign
