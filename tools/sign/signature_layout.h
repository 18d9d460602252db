// The bytes a signer appends: binary footers (the signature bytes and the magic) and text blocks (the magic,
// the signature as upper-case hexadecimal text and the magic again).
//
// Pure functions; no threading concerns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::sign {

// The footer of a binary kind (1, 5, 7): `signature` holds the kind's 40 or 64 bytes.
std::vector<std::uint8_t> footer_bytes(int kind, const std::uint8_t* signature);
// The block of a text kind (0, 2, 4, 6): `signature` holds the kind's 40, 16 or 64 bytes.
std::string text_block(int kind, const std::uint8_t* signature);

void append(std::vector<std::uint8_t>& bytes, const std::string& text);
void append(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& more);

}  // namespace plx::sign
