#include "framework/strings/hex.h"

#include <array>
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

// A table, not comparisons: digests are random digits, on which the branches mispredict half the time. At
// namespace scope, so that it is read where it lies instead of being built on the stack at every call.
constexpr std::array<std::int8_t, 256> kDigits = [] {
  std::array<std::int8_t, 256> digits{};
  digits.fill(-1);
  for (int i = 0; i < 10; ++i) digits['0' + i] = static_cast<std::int8_t>(i);
  for (int i = 0; i < 6; ++i) digits['a' + i] = digits['A' + i] = static_cast<std::int8_t>(10 + i);
  return digits;
}();

template <class Char>
bool hex_to_bytes(std::basic_string_view<Char> text, std::vector<std::uint8_t>& out) {
  out.clear();
  const auto digit = [](Char c) -> int {
    const auto code = static_cast<std::make_unsigned_t<Char>>(c);
    // Every byte has an entry: narrow text needs no bounds test.
    if constexpr (sizeof(Char) == 1) {
      return kDigits[code];
    } else {
      return code < kDigits.size() ? kDigits[code] : -1;
    }
  };
  if (text.size() % 2 != 0) return false;
  out.resize(text.size() / 2);
  std::uint8_t* byte = out.data();
  // A bad digit turns its value negative. The test of each pair (never taken for good text) also keeps the
  // loop scalar: its vectorised form gathers from the table through the stack and is several times slower.
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if ((high | low) < 0) {
      out.clear();
      return false;
    }
    *byte++ = static_cast<std::uint8_t>(high << 4 | low);
  }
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

}  // namespace plx::strings
