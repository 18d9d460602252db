#include "framework/strings/hex.h"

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

bool HexStringToBytes(std::wstring_view text, std::vector<std::uint8_t>& out) {
  out.clear();
  const auto digit = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return false;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) {
      out.clear();
      return false;
    }
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace plx::strings
