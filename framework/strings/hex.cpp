#include "framework/strings/hex.h"

#include <stdexcept>
#include <type_traits>

namespace plx::strings {
namespace {

template <class Char>
std::basic_string<Char> bytes_to_hex(const std::uint8_t* bytes, std::size_t size, bool lower_case,
                                     std::basic_string_view<Char> separator) {
  std::basic_string<Char> result;
  if (size == 0) return result;
  const char* digits = lower_case ? "0123456789abcdef" : "0123456789ABCDEF";
  result.reserve(size * 2 + (size - 1) * separator.size());
  for (std::size_t i = 0; i < size; ++i) {
    result.push_back(static_cast<Char>(digits[bytes[i] >> 4]));
    result.push_back(static_cast<Char>(digits[bytes[i] & 0x0F]));
    if (i + 1 < size) result.append(separator);
  }
  return result;
}

template <class Char>
unsigned hex_code(Char c) {
  return static_cast<std::make_unsigned_t<Char>>(c);
}

// Arithmetic, no table and no early exit: digests are random digits (branches would mispredict half the
// time), and the loops vectorise. Wide characters are tested whole, never by their low byte alone.
template <class Char>
bool all_hex_digits(std::basic_string_view<Char> text) {
  unsigned bad = 0;
  for (const Char c : text) {
    const unsigned u = hex_code(c);
    bad |= static_cast<unsigned>(!((u - '0' < 10) | ((u | 0x20) - 'a' < 6)));
  }
  return bad == 0;
}

// The text's digits, checked already, into size = text.size() / 2 bytes.
template <class Char>
void decode_hex(const Char* digits, std::uint8_t* bytes, std::size_t size) {
  // A digit's value: its low four bits, plus 9 for a letter (bit 6 set).
  const auto value = [](Char c) -> unsigned { return (hex_code(c) & 0xF) + 9 * (hex_code(c) >> 6); };
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value(digits[2 * i]) << 4 | value(digits[2 * i + 1]));
  }
}

template <class Char>
bool hex_to_bytes(std::basic_string_view<Char> text, std::vector<std::uint8_t>& out) {
  out.clear();
  if (text.size() % 2 != 0 || !all_hex_digits(text)) return false;
  out.resize(text.size() / 2);
  decode_hex(text.data(), out.data(), out.size());
  return true;
}

}  // namespace

std::string BytesToHex(const std::uint8_t* bytes, std::size_t size, bool lower_case, std::string_view separator) {
  return bytes_to_hex<char>(bytes, size, lower_case, separator);
}

std::wstring BytesToHexW(const std::uint8_t* bytes, std::size_t size, bool lower_case,
                         std::wstring_view separator) {
  return bytes_to_hex<wchar_t>(bytes, size, lower_case, separator);
}

std::wstring BytesToHexStringW(const std::vector<std::uint8_t>& bytes) {
  return BytesToHexW(bytes.data(), bytes.size(), true, {});
}

bool HexStringToBytes(std::wstring_view text, std::vector<std::uint8_t>& out) { return hex_to_bytes(text, out); }

bool HexStringToBytes(std::string_view text, std::vector<std::uint8_t>& out) { return hex_to_bytes(text, out); }

bool HexStringToBytes(std::string_view text, std::span<std::uint8_t> out) {
  if (text.size() != 2 * out.size() || !all_hex_digits(text)) return false;
  decode_hex(text.data(), out.data(), out.size());
  return true;
}

std::vector<std::uint8_t> HexToBytesW(std::wstring_view text, std::size_t separator_length) {
  const std::size_t field = 2 + separator_length;
  std::vector<std::uint8_t> bytes;
  if (text.empty() || (text.size() + separator_length) % field != 0) return bytes;
  bytes.resize((text.size() + separator_length) / field);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::wstring_view digits = text.substr(i * field, 2);
    if (!all_hex_digits(digits)) throw std::invalid_argument("invalid hex_char_value<wchar_t>");
    decode_hex(digits.data(), &bytes[i], 1);
  }
  return bytes;
}

}  // namespace plx::strings
