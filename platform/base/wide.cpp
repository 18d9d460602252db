/*
 * Converts between UTF-32 wide text, UTF-8 and UTF-16LE bytes one character at a time, and orders,
 * upper-cases and compares names. The conversions share one rule: a surrogate that is not half of
 * a valid pair, or a value above U+10FFFF, becomes U+FFFD, so bad input alters the text but fails
 * no call. utf16_units splits characters for both to_utf16le and utf16_less, which keeps the sort
 * order in step with the units the encoder writes. iequals rests on the single-character upcase,
 * whose locale is the one piece of state kept between calls.
 */
#include "platform/base/wide.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace plx::platform {

namespace {

constexpr char32_t k_replacement = 0xFFFD;

// The first byte carries the length and the top bits, each following byte six more bits under the
// mark 0x80. U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = k_replacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Created once, on the first call, and kept for the life of the process. It is null when the
// system has no such locale; upcase then returns non-ASCII characters unchanged.
locale_t unicode_locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

}  // namespace

std::string to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) append_utf8(out, static_cast<char32_t>(w));
  return out;
}

std::wstring from_utf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0;
    // Smallest value that needs this sequence length. It exposes overlong forms: C0 80 decodes to
    // 0, which is below 0x80, and so becomes U+FFFD.
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, min = 0x10000;
    } else {
      out.push_back(static_cast<wchar_t>(k_replacement));
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
        ok = false;
        // Only the continuation bytes that did match are skipped, so the byte that broke the
        // sequence is decoded afresh. E2 82 41 yields one U+FFFD and then "A".
        extra = k - 1;
        break;
      }
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = k_replacement;
    out.push_back(static_cast<wchar_t>(c));
    i += extra + 1;
  }
  return out;
}

namespace {

// The UTF-16 code units of one character (1 or 2); out-of-range values and lone surrogates become U+FFFD.
int utf16_units(wchar_t w, char16_t (&units)[2]) {
  char32_t c = static_cast<char32_t>(w);
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = k_replacement;
  if (c < 0x10000) {
    units[0] = static_cast<char16_t>(c);
    return 1;
  }
  // U+1F600 leaves 0xF600 here; its upper ten bits give D83D and its lower ten DE00.
  c -= 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (c >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  return 2;
}

}  // namespace

std::vector<std::uint8_t> to_utf16le(std::wstring_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  for (wchar_t w : text) {
    char16_t units[2];
    const int count = utf16_units(w, units);
    for (int i = 0; i < count; ++i) {
      out.push_back(static_cast<std::uint8_t>(units[i] & 0xFF));
      out.push_back(static_cast<std::uint8_t>(units[i] >> 8));
    }
  }
  return out;
}

bool utf16_less::operator()(std::wstring_view a, std::wstring_view b) const noexcept {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    char16_t ua[2], ub[2];
    const int na = utf16_units(a[i], ua);
    const int nb = utf16_units(b[i], ub);
    for (int k = 0; k < na && k < nb; ++k) {
      if (ua[k] != ub[k]) return ua[k] < ub[k];
    }
    // Equal leading units of different characters: only replaced values get here, and they are equal.
    if (na != nb) return na < nb;
  }
  return a.size() < b.size();
}

std::wstring from_utf16le(const std::uint8_t* data, std::size_t bytes) {
  std::wstring out;
  const std::size_t units = bytes / 2;
  out.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char16_t v = static_cast<char16_t>(data[2 * i + 2] | (data[2 * i + 3] << 8));
      if (v >= 0xDC00 && v <= 0xDFFF) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
        ++i;
        continue;
      }
    }
    // A lone high surrogate uses up just its own unit; the unit after it is read again as a
    // character of its own.
    if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(k_replacement));
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  return out;
}

std::size_t utf16_length(std::wstring_view text) {
  std::size_t n = 0;
  // Values that to_utf16le replaces count as one unit, so the result is half the size of its byte
  // image.
  for (wchar_t w : text) n += static_cast<char32_t>(w) >= 0x10000 && static_cast<char32_t>(w) <= 0x10FFFF ? 2 : 1;
  return n;
}

wchar_t upcase(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  locale_t loc = unicode_locale();
  return loc ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

std::wstring upcase(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out) c = upcase(c);
  return out;
}

bool iequals(std::wstring_view a, std::wstring_view b) {
  // Folding maps one character to one character, so texts of different length can never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && upcase(a[i]) != upcase(b[i])) return false;
  }
  return true;
}

}  // namespace plx::platform
