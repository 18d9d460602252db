#include "base/signing/hex_text.h"

namespace plx::root {
namespace {

int digit_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_hex_text(const std::uint8_t* text, std::uint32_t length) {
  for (std::uint32_t i = 0; i < length; ++i) {
    if (digit_value(text[i]) < 0) return false;
  }
  return true;
}

bool decode_hex(const std::uint8_t* text, std::uint32_t count, std::uint8_t* out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const int high = digit_value(text[2 * i]);
    const int low = digit_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = std::uint8_t(high << 4 | low);
  }
  return true;
}

std::string encode_hex(const std::uint8_t* bytes, std::uint32_t count) {
  static constexpr char k_digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * std::size_t(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    text.push_back(k_digits[bytes[i] >> 4]);
    text.push_back(k_digits[bytes[i] & 0xF]);
  }
  return text;
}

}  // namespace plx::root
