// LCMapStringW's case mappings: Greek with tonos, Romanian comma-below and cedilla letters, the Turkic i under
// linguistic casing and not, text outside the BMP; then lengths, in-place mapping and refusals.
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/locales/case_mapping.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr LCID k_greek = 0x0408;
constexpr LCID k_romanian = 0x0418;
constexpr LCID k_turkish = 0x041F;
// The two Azeri ids share primary language 0x2C and differ only in the sub-language, so the Turkic
// i cannot be chosen by primary language alone.
constexpr LCID k_azeri_latin = 0x042C;
constexpr LCID k_azeri_cyrillic = 0x082C;
constexpr LCID k_english = 0x0409;

// Maps with an explicit length into a buffer of the same size, so no terminator is involved and
// the mapping must keep the length. A failure or another count comes back as "<failed code>",
// which lets a comparison show the error in place of the text.
std::wstring mapped(LCID locale, DWORD flags, const std::wstring& text) {
  std::wstring out(text.size(), L'?');
  const int n = LCMapStringW(locale, flags, text.c_str(), static_cast<int>(text.size()), out.data(),
                             static_cast<int>(out.size()));
  return n == static_cast<int>(text.size()) ? out : L"<failed " + std::to_wstring(GetLastError()) + L">";
}

using CaseMapping = plx::testing::machine_test;

// Each letter set appears with the flags that matter to it. The i rows come in pairs, with and
// without LCMAP_LINGUISTIC_CASING or in a Turkic and another locale, so a mapping that ignores
// either the flag or the locale fails one of them.
TEST_F(CaseMapping, MapsTheLettersOfEachLanguage) {
  constexpr DWORD up = LCMAP_UPPERCASE, low = LCMAP_LOWERCASE, ling = LCMAP_LINGUISTIC_CASING;
  const struct {
    const char* what;
    LCID locale;
    DWORD flags;
    std::wstring text, expected;
  } rows[] = {
      {"Greek with tonos keeps it", k_greek, up, L"άέήίόύώ αβγ", L"ΆΈΉΊΌΎΏ ΑΒΓ"},
      {"Greek final sigma", k_greek, up | ling, L"λόγος", L"ΛΌΓΟΣ"},
      {"Greek to lower", k_greek, low, L"ΆΈΉΊΌΎΏ ΛΌΓΟΣ", L"άέήίόύώ λόγοσ"},
      {"Greek with dialytika and tonos has no single capital", k_greek, up, L"ΐΰ", L"ΐΰ"},
      {"Romanian comma below", k_romanian, up, L"șțăîâ", L"ȘȚĂÎÂ"},
      {"Romanian cedilla forms stay apart", k_romanian, up, L"şţ", L"ŞŢ"},
      {"Romanian to lower", k_romanian, low | ling, L"ȘȚĂÎÂ ŞŢ", L"șțăîâ şţ"},
      {"Turkish linguistic upper", k_turkish, up | ling, L"istanbul ılık", L"İSTANBUL ILIK"},
      {"Turkish linguistic lower", k_turkish, low | ling, L"İSTANBUL ILIK", L"istanbul ılık"},
      {"Turkish without linguistic casing", k_turkish, up, L"iı", L"II"},
      {"Turkish lower without linguistic casing", k_turkish, low, L"Iİ", L"ii"},
      {"Azeri (Latin) linguistic", k_azeri_latin, up | ling, L"iı", L"İI"},
      {"Azeri (Cyrillic) has no Turkic i", k_azeri_cyrillic, up | ling, L"iı", L"II"},
      {"English linguistic", k_english, up | ling, L"iı", L"II"},
      {"invariant", LOCALE_INVARIANT, low, L"ABC İ", L"abc i"},
      {"outside the BMP", k_english, up, L"\U00010428x", L"\U00010400X"},
      {"the profile's locale", LOCALE_USER_DEFAULT, up, L"straße", L"STRAßE"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(mapped(r.locale, r.flags, r.text), r.expected) << r.what;
  }
}

TEST_F(CaseMapping, CountsTerminatorsMapsInPlaceAndRefusesWhatItCannotDo) {
  // A null destination of size 0 asks for the count only.
  EXPECT_EQ(LCMapStringW(k_english, LCMAP_UPPERCASE, L"abc", -1, nullptr, 0), 4) << "the terminator counts";
  // An explicit length of 2 takes "ab" alone and adds no terminator.
  EXPECT_EQ(LCMapStringW(k_english, LCMAP_UPPERCASE, L"abc", 2, nullptr, 0), 2);
  // Filled with x so that the string comparison below passes only if the terminator was really
  // written.
  wchar_t buffer[8] = {L'x', L'x', L'x', L'x', L'x', L'x', L'x', L'x'};
  EXPECT_EQ(LCMapStringW(k_english, LCMAP_UPPERCASE, L"abc", -1, buffer, 8), 4);
  EXPECT_STREQ(buffer, L"ABC");
  // "ABC" with its terminator needs 4, one more than offered.
  EXPECT_EQ(LCMapStringW(k_english, LCMAP_UPPERCASE, L"abc", -1, buffer, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Source and destination are the same array. Its size of 3 is two letters and the terminator,
  // and each letter maps to one character, so the write never runs ahead of the read position.
  wchar_t in_place[] = L"ıi";
  EXPECT_EQ(LCMapStringW(k_turkish, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, in_place, -1, in_place, 3), 3);
  EXPECT_STREQ(in_place, L"Iİ");

  // Each row spoils one argument and leaves the others valid, so the expected code can be traced
  // to that argument.
  const struct {
    const char* what;
    LCID locale;
    DWORD flags;
    const wchar_t* source;
    int source_chars;
    int destination_chars;
    DWORD error;
  } refused[] = {
      {"both cases", k_english, LCMAP_UPPERCASE | LCMAP_LOWERCASE, L"a", 1, 8, ERROR_INVALID_FLAGS},
      {"no case", k_english, LCMAP_LINGUISTIC_CASING, L"a", 1, 8, ERROR_INVALID_FLAGS},
      {"a sort key", k_english, 0x00000400, L"a", 1, 8, ERROR_INVALID_FLAGS},
      {"an unknown locale", 0x1234, LCMAP_UPPERCASE, L"a", 1, 8, ERROR_INVALID_PARAMETER},
      {"an empty source", k_english, LCMAP_UPPERCASE, L"a", 0, 8, ERROR_INVALID_PARAMETER},
      {"a negative length", k_english, LCMAP_UPPERCASE, L"a", -2, 8, ERROR_INVALID_PARAMETER},
      {"no source", k_english, LCMAP_UPPERCASE, nullptr, 1, 8, ERROR_INVALID_PARAMETER},
  };
  for (const auto& r : refused) {
    // Cleared for each row, because several rows expect the same code and one left by the row
    // before would otherwise pass.
    SetLastError(0);
    EXPECT_EQ(LCMapStringW(r.locale, r.flags, r.source, r.source_chars, buffer, r.destination_chars), 0) << r.what;
    EXPECT_EQ(GetLastError(), r.error) << r.what;
  }
}

}  // namespace
