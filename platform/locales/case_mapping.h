// LCMapStringW's case mappings: upper and lower case by Unicode's simple (one character to one) mappings,
// and with LCMAP_LINGUISTIC_CASING the locale's own where it differs: in Turkish and Azeri (Latin) "i" and
// dotless "ı" are distinct letters whose capitals are dotted "İ" and "I". The machine offers no other
// mapping (sort keys, width, kana, simplified Chinese).
//
// Thread safety: any thread; nothing is shared.
#pragma once

#include "platform/base/types.h"
#include "platform/locales/locales.h"

constexpr DWORD LCMAP_LOWERCASE = 0x00000100;
constexpr DWORD LCMAP_UPPERCASE = 0x00000200;
constexpr DWORD LCMAP_LINGUISTIC_CASING = 0x01000000;
constexpr LCID LOCALE_INVARIANT = 0x007F;

// Maps `source` (`source_chars` characters, -1: up to and with its terminator) into `destination`, which may
// be the source itself. Returns the characters written (the terminator counted when it was part of the
// source); with `destination_chars` 0 the count needed. 0 with ERROR_INVALID_FLAGS for anything but exactly
// one of LCMAP_UPPERCASE and LCMAP_LOWERCASE (optionally with LCMAP_LINGUISTIC_CASING), ERROR_INVALID_
// PARAMETER for an unknown locale, a null source, a source length of 0 or below -1, or a null destination
// with room, ERROR_INSUFFICIENT_BUFFER when it does not fit. LOCALE_USER_DEFAULT names the profile's locale
// (GetThreadLocale is the caller's to pass).
int WINAPI LCMapStringW(LCID locale, DWORD flags, LPCWSTR source, int source_chars, LPWSTR destination,
                        int destination_chars);
