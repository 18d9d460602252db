// MultiByteToWideChar / WideCharToMultiByte over UTF-8 (the codec of platform/base/wide.h) and the single-byte
// tables, with Windows' argument checks and count rules.
#include "platform/locales/code_pages.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/locales/detail/code_page_tables.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::detail::find_single_byte_code_page;

constexpr wchar_t k_replacement = 0xFFFD;

UINT resolve(UINT code_page) {
  switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP: return GetACP();
    case CP_OEMCP: return GetOEMCP();
    default: return code_page;
  }
}

int fail(DWORD code) {
  SetLastError(code);
  return 0;
}

// Hands the converted text to the caller: its count when `size` is 0, else a copy when it fits.
template <typename Char>
int deliver(const std::basic_string<Char>& converted, Char* out, int size) {
  if (converted.size() > static_cast<std::size_t>(INT_MAX)) return fail(ERROR_ARITHMETIC_OVERFLOW);
  const int count = static_cast<int>(converted.size());
  if (size == 0) return count;
  if (count > size) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(out, converted.data(), converted.size() * sizeof(Char));
  return count;
}

bool is_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool is_combining_mark(wchar_t c) { return c >= 0x0300 && c <= 0x036F; }

// Wide text as code points for UTF-8: a high/low surrogate pair (text copied from UTF-16) becomes its
// character; lone surrogates and values beyond U+10FFFF become U+FFFD, or fail when `strict`.
bool code_points(std::wstring_view wide, bool strict, std::wstring& out) {
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00)));
      ++i;
    } else if (is_surrogate(c) || c < 0 || c > 0x10FFFF) {
      if (strict) return false;
      out.push_back(k_replacement);
    } else {
      out.push_back(c);
    }
  }
  return true;
}

}  // namespace

UINT WINAPI GetACP() { return plx::platform::current_machine().profile().ansi_code_page; }

UINT WINAPI GetOEMCP() { return plx::platform::current_machine().profile().oem_code_page; }

int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR wide, int size) {
  if (!text || length == 0 || length < -1 || size < 0 || (size > 0 && !wide)) return fail(ERROR_INVALID_PARAMETER);
  code_page = resolve(code_page);
  const std::string_view bytes(text, length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length));
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  std::wstring converted;
  if (code_page == CP_UTF8) {
    if (flags & ~MB_ERR_INVALID_CHARS) return fail(ERROR_INVALID_FLAGS);
    // Plain ASCII (most names) is its own wide text: copied without building the conversion first.
    if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
      if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail(ERROR_ARITHMETIC_OVERFLOW);
      const int count = static_cast<int>(bytes.size());
      if (size == 0) return count;
      if (count > size) return fail(ERROR_INSUFFICIENT_BUFFER);
      std::copy(bytes.begin(), bytes.end(), wide);
      return count;
    }
    converted = plx::platform::from_utf8(bytes);
    // Valid UTF-8 is exactly what its characters encode back to; anything else held an invalid sequence.
    if (strict && plx::platform::to_utf8(converted) != bytes) return fail(ERROR_NO_UNICODE_TRANSLATION);
  } else {
    const auto* page = find_single_byte_code_page(code_page);
    if (!page) return fail(ERROR_INVALID_PARAMETER);
    if (flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) return fail(ERROR_INVALID_FLAGS);
    converted.reserve(bytes.size());
    for (const char b : bytes) {
      const wchar_t c = page->decode(static_cast<unsigned char>(b));
      if (c == 0 && b != 0) {
        if (strict) return fail(ERROR_NO_UNICODE_TRANSLATION);
        converted.push_back(k_replacement);
      } else {
        converted.push_back(c);
      }
    }
  }
  return deliver(converted, wide, size);
}

int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int length, LPSTR text, int size,
                               LPCSTR default_char, LPBOOL used_default_char) {
  if (!wide || length == 0 || length < -1 || size < 0 || (size > 0 && !text)) return fail(ERROR_INVALID_PARAMETER);
  code_page = resolve(code_page);
  const std::wstring_view chars(wide, length == -1 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(length));
  std::string converted;
  if (code_page == CP_UTF8) {
    if (default_char || used_default_char) return fail(ERROR_INVALID_PARAMETER);
    if (flags & ~WC_ERR_INVALID_CHARS) return fail(ERROR_INVALID_FLAGS);
    std::wstring points;
    if (!code_points(chars, (flags & WC_ERR_INVALID_CHARS) != 0, points)) return fail(ERROR_NO_UNICODE_TRANSLATION);
    converted = plx::platform::to_utf8(points);
    return deliver(converted, text, size);
  }
  const auto* page = find_single_byte_code_page(code_page);
  if (!page) return fail(ERROR_INVALID_PARAMETER);
  if (flags & ~(WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS)) return fail(ERROR_INVALID_FLAGS);
  const char fallback = default_char ? default_char[0] : '?';
  const bool best_fit = (flags & WC_NO_BEST_FIT_CHARS) == 0;
  // With WC_COMPOSITECHECK|WC_DEFAULTCHAR a base character followed by combining marks is one composite that
  // no single byte holds: it becomes the default character. Otherwise the marks convert on their own.
  const bool composite_to_default = (flags & WC_COMPOSITECHECK) && (flags & WC_DEFAULTCHAR);
  bool used = false;
  converted.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const wchar_t c = chars[i];
    if (composite_to_default && i + 1 < chars.size() && is_combining_mark(chars[i + 1])) {
      while (i + 1 < chars.size() && is_combining_mark(chars[i + 1])) ++i;
      converted.push_back(fallback);
      used = true;
      continue;
    }
    const int b = page->encode(c);
    if (b >= 0) {
      converted.push_back(static_cast<char>(b));
    } else if (const char letter = best_fit ? plx::platform::detail::best_fit_letter(c) : 0) {
      converted.push_back(letter);
    } else {
      converted.push_back(fallback);
      used = true;
    }
  }
  if (used_default_char) *used_default_char = used ? TRUE : FALSE;
  return deliver(converted, text, size);
}
