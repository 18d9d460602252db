#include "base/root/queries/text_conversion.h"

#include <cwchar>

#include "base/root/queries/query_errors.h"
#include "platform/base/errors.h"

namespace plx::root {

namespace {

bool is_first_half(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_second_half(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Encodes one character; returns its byte count (1 to 4).
std::size_t encode(char32_t c, unsigned char* out) {
  if (c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

DWORD Utf16ToUtf8(const wchar_t* text, int length, char* buffer, std::size_t capacity) {
  if (!text || !buffer || capacity == 0) return k_error_bad_arguments;
  const std::size_t count = length < 0 ? std::wcslen(text) : static_cast<std::size_t>(length);
  std::size_t used = 0;
  DWORD result = ERROR_SUCCESS;
  for (std::size_t i = 0; i < count; ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if (is_first_half(c)) {
      if (i + 1 == count) {
        result = ERROR_INVALID_DATA;
        break;
      }
      const auto next = static_cast<char32_t>(text[i + 1]);
      if (is_second_half(next)) {
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      }
    }
    unsigned char bytes[4];
    const std::size_t n = encode(c, bytes);
    if (used + n + 1 > capacity) {  // the terminator needs its byte too
      result = ERROR_INSUFFICIENT_BUFFER;
      break;
    }
    for (std::size_t k = 0; k < n; ++k) buffer[used++] = static_cast<char>(bytes[k]);
  }
  buffer[used] = '\0';
  return result;
}

}  // namespace plx::root
