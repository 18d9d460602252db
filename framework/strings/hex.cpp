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

}  // namespace plx::strings
