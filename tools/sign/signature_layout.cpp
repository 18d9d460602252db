#include "tools/sign/signature_layout.h"

#include <stdexcept>

#include "base/signing/hex_text.h"
#include "base/signing/signature_kinds.h"

namespace plx::sign {

std::vector<std::uint8_t> footer_bytes(int kind, const std::uint8_t* signature) {
  if (root::is_text_kind(kind) || root::signature_size_of(kind) == 0) {
    throw std::invalid_argument("kind " + std::to_string(kind) + " has no binary footer");
  }
  std::vector<std::uint8_t> bytes(signature, signature + root::signature_size_of(kind));
  const auto magic = root::magic_of(kind);
  bytes.insert(bytes.end(), magic.begin(), magic.end());
  return bytes;
}

std::string text_block(int kind, const std::uint8_t* signature) {
  if (!root::is_text_kind(kind)) throw std::invalid_argument("kind " + std::to_string(kind) + " has no text block");
  const std::string magic(root::magic_of(kind));
  return magic + root::encode_hex(signature, root::signature_size_of(kind)) + magic;
}

void append(std::vector<std::uint8_t>& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

void append(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

}  // namespace plx::sign
