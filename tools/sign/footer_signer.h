// Signing with the footers that the installed-products registry and the setup programs check (binary
// "PLXSig2B"/"PLXSig3B", text "PLXSig2A"/"PLXSig3A", optionally inside an XML comment), for INI files, other
// buffers and PE images: in a PE image with a certificate table the footer goes in front of the table,
// followed by the zero padding that keeps the table 8-byte aligned, and the table's entry moves with it.
//
// Test tooling. Pure functions over byte vectors (the keys are read from tests/keys); any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::sign {

struct footer_request {
  std::string form = "2B";   // "2A", "2B", "3A" or "3B"
  int key = 5;               // a DSA key of 2048 bits (5-18) or a P-256 key (19-28)
  bool xml_comment = false;  // text footers: "<!-- " before, " -->\n" after
};

// The key that signs "for" key set `set`: its first DSA key found in no other of the sets the engine checks
// (0, 1, 2 and 4), else its first DSA key. Throws what the key-set table throws for an unknown set.
int key_of_set(int set);

// Throws std::invalid_argument for an unknown form and std::runtime_error when the key cannot be used.
void sign_with_footer(std::vector<std::uint8_t>& file, const footer_request& request);

// A binary footer ("3B") with the key of `set` (see key_of_set); a negative set leaves the file unsigned.
void sign_for_key_set(std::vector<std::uint8_t>& file, int set);

}  // namespace plx::sign
