#include "base/encoding/url_encoding.h"

#include "framework/exceptions/exceptions.h"

namespace plx::net {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string UrlEncode(const void* bytes, std::size_t length) {
  static const char k_digits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::string result;
  result.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    if (unreserved(p[i])) {
      result += static_cast<char>(p[i]);
    } else {
      result += '%';
      result += k_digits[p[i] >> 4];
      result += k_digits[p[i] & 0xF];
    }
  }
  return result;
}

std::string UrlDecode(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    if (i + 1 == text.size()) throw exceptions::error(-1, "Invalid Url encoded string.");
    const int high = hex_value(text[i + 1]);
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      result += '%';
      continue;
    }
    result += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return result;
}

}  // namespace plx::net
