// LCMapStringW's case mappings over the C.UTF-8 locale's Unicode tables, with the Turkic letters i beside them.
#include "platform/locales/case_mapping.h"

#include <locale.h>

#include <cwctype>
#include <string>

#include "platform/base/errors.h"
#include "platform/locales/detail/locale_table.h"

namespace {

constexpr WORD k_lang_turkish = 0x1F;
constexpr WORD k_lang_azeri = 0x2C;
constexpr WORD k_sublang_azeri_cyrillic = 0x02;

// Unicode's simple case mappings, independent of the process's own locale.
locale_t unicode_ctype() {
  static const locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return l;
}

bool turkic_casing(LCID locale) {
  const WORD language = static_cast<WORD>(locale & 0xFFFF);
  const WORD primary = language & 0x3FF;
  return primary == k_lang_turkish || (primary == k_lang_azeri && (language >> 10) != k_sublang_azeri_cyrillic);
}

wchar_t map(wchar_t c, bool upper, bool turkic, locale_t unicode) {
  if (turkic) {
    if (upper && c == L'i') return L'\u0130';
    if (!upper && c == L'I') return L'\u0131';
  }
  return static_cast<wchar_t>(upper ? towupper_l(static_cast<wint_t>(c), unicode)
                                    : towlower_l(static_cast<wint_t>(c), unicode));
}

}  // namespace

int WINAPI LCMapStringW(LCID locale, DWORD flags, LPCWSTR source, int source_chars, LPWSTR destination,
                        int destination_chars) {
  const DWORD casing = flags & (LCMAP_UPPERCASE | LCMAP_LOWERCASE);
  if ((flags & ~(LCMAP_UPPERCASE | LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING)) != 0 ||
      (casing != LCMAP_UPPERCASE && casing != LCMAP_LOWERCASE)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const LCID resolved = plx::platform::detail::resolve(locale);
  if ((resolved != LOCALE_INVARIANT && !plx::platform::detail::known_locale(resolved)) || !source ||
      source_chars == 0 || source_chars < -1 || destination_chars < 0 || (!destination && destination_chars > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t length =
      source_chars == -1 ? std::wstring::traits_type::length(source) + 1 : static_cast<std::size_t>(source_chars);
  if (length > static_cast<std::size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(length);
  if (destination_chars == 0) return needed;
  if (destination_chars < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const locale_t unicode = unicode_ctype();
  if (!unicode) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const bool upper = casing == LCMAP_UPPERCASE;
  const bool turkic = (flags & LCMAP_LINGUISTIC_CASING) && turkic_casing(resolved);
  // One character to one, front to back: a destination that is the source maps in place.
  for (std::size_t i = 0; i < length; ++i) destination[i] = map(source[i], upper, turkic, unicode);
  return needed;
}
