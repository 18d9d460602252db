// Locale facts of the simulated machine: one table of locales (en-US and de-DE) with their names and number
// format, read by GetLocaleInfoW (and GetLocaleInfoA) and LCIDToLocaleName, and GetNumberFormatW over it; beside it the ISO 639
// and ISO 3166 names of every language the setup offers. LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT name
// the profile's locale.
//
// Thread safety: any thread; the table never changes.
#pragma once

#include "platform/base/types.h"

using LCTYPE = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
constexpr LCTYPE LOCALE_SGROUPING = 0x10;
constexpr LCTYPE LOCALE_IDIGITS = 0x11;
constexpr LCTYPE LOCALE_ILZERO = 0x12;
constexpr LCTYPE LOCALE_INEGNUMBER = 0x1010;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x59;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x5A;
constexpr LCTYPE LOCALE_SNAME = 0x5C;

struct NUMBERFMTW {
  UINT NumDigits;
  UINT LeadingZero;
  UINT Grouping;  // 0 none, 3 groups of three (the only forms taken)
  LPWSTR lpDecimalSep;
  LPWSTR lpThousandSep;
  UINT NegativeOrder;  // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
};

// Characters written with the terminator; with `chars` 0 the count needed. 0 with ERROR_INVALID_PARAMETER for
// an unknown locale or type, ERROR_INSUFFICIENT_BUFFER when it does not fit. A neutral locale (a primary
// language without sub-language) has an ISO 639 name and no ISO 3166 name.
int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int chars);
// GetLocaleInfoW's answer in the ANSI code page, counted in bytes (the table's texts are ASCII).
int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int chars);
// `value`: an optional "-", digits and an optional "." with digits; `format` null takes the locale's. Rounded
// half up to the format's digits. Counts as GetLocaleInfoW; `flags` must be 0 when a format is given.
int WINAPI GetNumberFormatW(LCID locale, DWORD flags, LPCWSTR value, const NUMBERFMTW* format, LPWSTR number,
                            int chars);
// The locale's name from the table ("en-US" for 1033); LOCALE_USER_DEFAULT names the profile's locale.
// Characters written with the terminator (a name has at most 85); with `chars` 0 the count needed. 0 with
// ERROR_INVALID_PARAMETER for an unknown locale or nonzero `flags`, ERROR_INSUFFICIENT_BUFFER when it does
// not fit.
int WINAPI LCIDToLocaleName(LCID locale, LPWSTR name, int chars, DWORD flags);
