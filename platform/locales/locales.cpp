// The locale table of the simulated machine and the number format over it (see locales.h).
#include "platform/locales/locales.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <cwchar>
#include <string>

#include "platform/base/errors.h"
#include "platform/locales/code_pages.h"
#include "platform/locales/detail/locale_table.h"
#include "platform/machine/system_info/system_info.h"

namespace {

// One row of the number format table. Counts and flags are kept as text because GetLocaleInfoW
// hands them out as text; GetNumberFormatW parses them back with wcstoul.
struct locale_entry {
  LCID id;
  const wchar_t* name;
  const wchar_t* decimal;
  const wchar_t* thousand;
  const wchar_t* grouping;
  const wchar_t* digits;
  const wchar_t* leading_zero;
  const wchar_t* negative;
};

// Only these ids pass find_locale, so a language that has just an ISO row below still gets no
// number format and no locale name.
const locale_entry k_locales[] = {
    {0x0409, L"en-US", L".", L",", L"3;0", L"2", L"1", L"1"},
    {0x0407, L"de-DE", L",", L".", L"3;0", L"2", L"1", L"1"},
};

// The low 10 bits of an id are the primary language and the bits above them the sub-language:
// 0x0809 is language 0x09 with sub-language 2.
struct iso_entry {
  LCID id;
  const wchar_t* language;  // ISO 639
  const wchar_t* country;   // ISO 3166
};

// Where two languages share a primary language (hr and sr), the first row names the neutral one.
const iso_entry k_iso_names[] = {
    {0x0445, L"bn", L"IN"}, {0x0403, L"ca", L"ES"}, {0x041A, L"hr", L"HR"}, {0x0405, L"cs", L"CZ"},
    {0x0406, L"da", L"DK"}, {0x0413, L"nl", L"NL"}, {0x0409, L"en", L"US"}, {0x0809, L"en", L"GB"},
    {0x0C0A, L"es", L"ES"}, {0x0425, L"et", L"EE"}, {0x040B, L"fi", L"FI"}, {0x040C, L"fr", L"FR"},
    {0x0407, L"de", L"DE"}, {0x040E, L"hu", L"HU"}, {0x0421, L"id", L"ID"}, {0x0410, L"it", L"IT"},
    {0x0426, L"lv", L"LV"}, {0x0427, L"lt", L"LT"}, {0x043E, L"ms", L"MY"}, {0x0414, L"nb", L"NO"},
    {0x0415, L"pl", L"PL"}, {0x0416, L"pt", L"BR"}, {0x0816, L"pt", L"PT"}, {0x0418, L"ro", L"RO"},
    {0x081A, L"sr", L"CS"}, {0x0424, L"sl", L"SI"}, {0x041B, L"sk", L"SK"}, {0x041D, L"sv", L"SE"},
    {0x042A, L"vi", L"VN"}, {0x0401, L"ar", L"SA"}, {0x0423, L"be", L"BY"}, {0x0402, L"bg", L"BG"},
    {0x0804, L"zh", L"CN"}, {0x0404, L"zh", L"TW"}, {0x0408, L"el", L"GR"}, {0x040D, L"he", L"IL"},
    {0x0439, L"hi", L"IN"}, {0x0411, L"ja", L"JP"}, {0x0412, L"ko", L"KR"}, {0x0429, L"fa", L"IR"},
    {0x0419, L"ru", L"RU"}, {0x041E, L"th", L"TH"}, {0x041F, L"tr", L"TR"}, {0x0422, L"uk", L"UA"},
    {0x0420, L"ur", L"PK"}, {0x042C, L"az", L"AZ"}, {0x082C, L"az", L"AZ"},
};

using plx::platform::detail::resolve;

// The ISO name of `type` for the locale: the row's, or for a neutral locale the language of the first row
// with its primary language and no country.
const wchar_t* iso_name(LCID locale, LCTYPE type) {
  // The mask drops the sort bits above the language id, so 0x00010407 is looked up as 0x0407. It
  // comes after resolve, which compares the whole value.
  const LCID id = resolve(locale) & 0xFFFF;
  const bool neutral = (id >> 10) == 0;
  for (const auto& e : k_iso_names) {
    // The first hit ends the search, so row order decides for a neutral id: 0x1A meets 0x041A (hr)
    // before 0x081A (sr).
    if (neutral ? (e.id & 0x3FF) == id : e.id == id) {
      if (type == LOCALE_SISO639LANGNAME) return e.language;
      // GetLocaleInfoW turns this null into ERROR_INVALID_PARAMETER.
      return neutral ? nullptr : e.country;
    }
  }
  return nullptr;
}

// Gives a pointer into the constant table, or null when the locale has no number format row.
// Neutral ids find nothing here, since the whole 16-bit id must match.
const locale_entry* find_locale(LCID locale) {
  locale = resolve(locale);
  for (const auto& e : k_locales) {
    if (e.id == (locale & 0xFFFF)) return &e;
  }
  return nullptr;
}

// Shared ending of the wide calls: counts include the terminator, so "en-US" needs 6. A `chars` of
// 0 is answered before `out` is looked at, which lets callers pass null to ask for the size.
// Callers refuse negative sizes first; on failure nothing is written.
int put(const std::wstring& text, LPWSTR out, int chars) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (chars == 0) return needed;
  if (!out || chars < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  return needed;
}

// Rounds the digit strings half up to `digits` fraction digits.
void round_to(std::wstring& whole, std::wstring& fraction, std::size_t digits) {
  // Too few digits are padded, never rounded: "5" becomes "50" for two digits.
  if (fraction.size() <= digits) {
    fraction.append(digits - fraction.size(), L'0');
    return;
  }
  // The first dropped digit alone decides, so it must be read before the resize removes it.
  const bool up = fraction[digits] >= L'5';
  fraction.resize(digits);
  if (!up) return;
  // The carry runs leftwards, turning each 9 into 0 until a smaller digit takes it. Testing `i-- >
  // 0` keeps the unsigned index from wrapping below zero.
  for (std::size_t i = fraction.size(); i-- > 0;) {
    if (fraction[i] != L'9') {
      ++fraction[i];
      return;
    }
    fraction[i] = L'0';
  }
  // Reached only when every kept fraction digit was 9 or none is kept: 0.995 with two digits gives
  // fraction "00" and carries into the whole part, making 1.00.
  for (std::size_t i = whole.size(); i-- > 0;) {
    if (whole[i] != L'9') {
      ++whole[i];
      return;
    }
    whole[i] = L'0';
  }
  // The whole part was all nines or empty, so it grows by one digit: "999999" becomes "1000000".
  whole.insert(whole.begin(), L'1');
}

}  // namespace

namespace plx::platform::detail {

LCID resolve(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT || locale == 0) return GetUserDefaultLCID();
  if (locale == LOCALE_SYSTEM_DEFAULT) return GetSystemDefaultLCID();
  return locale;
}

bool known_locale(LCID locale) {
  // Ids are compared whole, so a neutral id such as 9 is not a known locale; known_language
  // accepts it.
  const LCID id = resolve(locale);
  return std::any_of(std::begin(k_iso_names), std::end(k_iso_names), [&](const iso_entry& e) { return e.id == id; });
}

bool known_language(LANGID language) {
  // LOCALE_USER_DEFAULT and 0 are not resolved here and match no row, because no row has primary
  // language 0.
  const bool neutral = (language >> 10) == 0;
  return std::any_of(std::begin(k_iso_names), std::end(k_iso_names), [&](const iso_entry& e) {
    return neutral ? (e.id & 0x3FF) == language : e.id == language;
  });
}

}  // namespace plx::platform::detail

int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int chars) {
  const locale_entry* e = find_locale(locale);
  const wchar_t* text = nullptr;
  // The ISO names have their own table and do not need `e`, so 0x0411 answers "ja" although its
  // decimal separator is refused.
  if (type == LOCALE_SISO639LANGNAME || type == LOCALE_SISO3166CTRYNAME) {
    text = iso_name(locale, type);
  } else if (e) {
    switch (type) {
      case LOCALE_SDECIMAL: text = e->decimal; break;
      case LOCALE_STHOUSAND: text = e->thousand; break;
      case LOCALE_SGROUPING: text = e->grouping; break;
      case LOCALE_IDIGITS: text = e->digits; break;
      case LOCALE_ILZERO: text = e->leading_zero; break;
      case LOCALE_INEGNUMBER: text = e->negative; break;
      case LOCALE_SNAME: text = e->name; break;
      default: break;
    }
  }
  // An unknown locale, an unknown type and the country of a neutral locale all arrive here as null
  // text.
  if (!text || chars < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return put(text, data, chars);
}

int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int chars) {
  if (chars < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  wchar_t wide[128];
  // `length` includes the terminator, so the conversions below count and write it too.
  const int length = GetLocaleInfoW(locale, type, wide, static_cast<int>(std::size(wide)));
  if (length == 0) return 0;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (chars == 0) return bytes;
  // Checked before converting, so a buffer that is too small is left untouched.
  if (bytes > chars) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return WideCharToMultiByte(CP_ACP, 0, wide, length, data, chars, nullptr, nullptr);
}

int WINAPI LCIDToLocaleName(LCID locale, LPWSTR name, int chars, DWORD flags) {
  const locale_entry* e = find_locale(locale);
  if (!e || flags != 0 || chars < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return put(e->name, name, chars);
}

int WINAPI GetNumberFormatW(LCID locale, DWORD flags, LPCWSTR value, const NUMBERFMTW* format, LPWSTR number,
                            int chars) {
  const locale_entry* e = find_locale(locale);
  // The locale must be in the table even when a format is given, since its row fills in separators
  // the format leaves null.
  if (!e || !value || chars < 0 || (format && flags != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring text = value;
  const bool negative = !text.empty() && text[0] == L'-';
  if (negative) text.erase(0, 1);
  // Splits at the first point only; in "1.2.3" the second point stays in the fraction and fails
  // the digit check.
  const std::size_t point = text.find(L'.');
  std::wstring whole = text.substr(0, point);
  std::wstring fraction = point == std::wstring::npos ? L"" : text.substr(point + 1);
  auto digits_only = [](const std::wstring& s) { return s.find_first_not_of(L"0123456789") == std::wstring::npos; };
  // "-" and "." leave both parts empty and are refused, while "5." and ".5" pass.
  if ((whole.empty() && fraction.empty()) || !digits_only(whole) || !digits_only(fraction)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT digits = format ? format->NumDigits : static_cast<UINT>(std::wcstoul(e->digits, nullptr, 10));
  const UINT leading_zero = format ? format->LeadingZero : static_cast<UINT>(std::wcstoul(e->leading_zero, nullptr, 10));
  // wcstoul stops at the semicolon, so the table's "3;0" gives 3.
  const UINT grouping = format ? format->Grouping : static_cast<UINT>(std::wcstoul(e->grouping, nullptr, 10));
  const std::wstring decimal = format && format->lpDecimalSep ? format->lpDecimalSep : e->decimal;
  const std::wstring thousand = format && format->lpThousandSep ? format->lpThousandSep : e->thousand;
  const UINT order = format ? format->NegativeOrder : static_cast<UINT>(std::wcstoul(e->negative, nullptr, 10));

  // Rounding comes before the zeros are stripped and the digits grouped, because a carry can
  // lengthen the whole part.
  round_to(whole, fraction, digits);
  while (whole.size() > 1 && whole[0] == L'0') whole.erase(0, 1);
  // A lone zero is dropped only if fraction digits follow, so 0.25 shows as ".25" but a result is
  // never empty.
  if (whole == L"0" && !leading_zero && digits > 0) whole.clear();
  if (whole.empty() && (leading_zero || digits == 0)) whole = L"0";
  std::wstring grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A separator goes in front of a digit when the digits left, itself included, are a multiple
    // of the group size: in 1234567 at i = 1 (six left) and i = 4 (three left). Testing `grouping`
    // first avoids a division by zero.
    if (grouping && i > 0 && (whole.size() - i) % grouping == 0) grouped += thousand;
    grouped += whole[i];
  }
  std::wstring body = grouped + (digits ? decimal + fraction : L"");
  // Judged on the rounded digits, so -0.001 with two digits shows as "0.00" without a sign.
  const bool zero = (whole + fraction).find_first_not_of(L'0') == std::wstring::npos;
  std::wstring out = body;
  if (negative && !zero) {
    switch (order) {
      case 0: out = L"(" + body + L")"; break;
      case 2: out = L"- " + body; break;
      case 3: out = body + L"-"; break;
      case 4: out = body + L" -"; break;
      default: out = L"-" + body; break;
    }
  }
  return put(out, number, chars);
}
