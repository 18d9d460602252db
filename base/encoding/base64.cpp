#include "base/encoding/base64.h"

#include <stdexcept>

namespace plx::strings {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t not_in_alphabet = 255;

const detail::base64_table& decode_table() {
  static const detail::base64_table table = detail::make_base64_table(alphabet);
  return table;
}

std::uint32_t sextet(const detail::base64_table& table, wchar_t c) {
  const auto code = static_cast<std::uint32_t>(c);
  return code < table.size() ? table[code] : not_in_alphabet;
}

}  // namespace

namespace detail {

base64_table make_base64_table(std::string_view characters) {
  base64_table table;
  table.fill(not_in_alphabet);
  for (std::size_t position = 0; position < characters.size(); ++position) {
    const auto code = static_cast<unsigned char>(characters[position]);
    if (code >= table.size()) throw std::logic_error("Invalid base64 alphabet");
    table[code] = static_cast<std::uint8_t>(position);
  }
  return table;
}

}  // namespace detail

std::string Base64Encode(const std::uint8_t* first, const std::uint8_t* last) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  std::string text(4 * ((n + 2) / 3), '\0');
  char* out = text.data();
  const std::uint8_t* in = first;
  for (std::size_t whole = n / 3; whole > 0; --whole, in += 3) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    *out++ = alphabet[v >> 18];
    *out++ = alphabet[(v >> 12) & 63];
    *out++ = alphabet[(v >> 6) & 63];
    *out++ = alphabet[v & 63];
  }
  switch (n % 3) {
    case 2: {
      const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8);
      *out++ = alphabet[v >> 18];
      *out++ = alphabet[(v >> 12) & 63];
      *out++ = alphabet[(v >> 6) & 63];
      *out++ = '=';
      break;
    }
    case 1: {
      const std::uint32_t v = std::uint32_t{in[0]} << 16;
      *out++ = alphabet[v >> 18];
      *out++ = alphabet[(v >> 12) & 63];
      *out++ = '=';
      *out++ = '=';
      break;
    }
    default: break;
  }
  return text;
}

std::vector<std::uint8_t> Base64Decode(const std::wstring& text) { return Base64Decode(text.data(), text.size()); }

std::vector<std::uint8_t> Base64Decode(const wchar_t* text, std::size_t count) {
  std::vector<std::uint8_t> bytes;
  if (count == 0 || count % 4 != 0) return bytes;
  const detail::base64_table& table = decode_table();
  bytes.reserve(3 * (count / 4));
  const wchar_t* last_group = text + count - 4;
  for (const wchar_t* group = text; group != last_group; group += 4) {
    const std::uint32_t s0 = sextet(table, group[0]), s1 = sextet(table, group[1]), s2 = sextet(table, group[2]),
                        s3 = sextet(table, group[3]);
    if (s0 == not_in_alphabet || s1 == not_in_alphabet || s2 == not_in_alphabet || s3 == not_in_alphabet) return {};
    const std::uint32_t v = (s0 << 18) | (s1 << 12) | (s2 << 6) | s3;
    bytes.push_back(static_cast<std::uint8_t>(v >> 16));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  const std::uint32_t s0 = sextet(table, last_group[0]), s1 = sextet(table, last_group[1]);
  if (s0 == not_in_alphabet || s1 == not_in_alphabet) return {};
  std::uint32_t v = (s0 << 18) | (s1 << 12);
  bytes.push_back(static_cast<std::uint8_t>(v >> 16));
  if (last_group[2] == L'=') return bytes;
  const std::uint32_t s2 = sextet(table, last_group[2]);
  if (s2 == not_in_alphabet) return {};
  v |= s2 << 6;
  bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  if (last_group[3] == L'=') return bytes;
  const std::uint32_t s3 = sextet(table, last_group[3]);
  if (s3 == not_in_alphabet) return {};
  v |= s3;
  bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

std::vector<std::uint8_t> Base64DecodeLax(const std::wstring& text) {
  std::vector<std::uint8_t> bytes;
  if (text.empty() || text.size() % 4 != 0) return bytes;
  const detail::base64_table& table = decode_table();
  bytes.reserve(3 * (text.size() / 4));
  std::uint32_t bits = 0;
  int held = 0;
  for (const wchar_t c : text) {
    if (c == L'=') break;
    bits = (bits << 6) | (sextet(table, c) & 63);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> held));
      bits &= (1u << held) - 1;
    }
  }
  return bytes;
}

}  // namespace plx::strings
