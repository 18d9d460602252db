/*
 * Checks number formatting, ISO names and locale names through the public calls, each on a
 * simulated machine whose profile decides what LOCALE_USER_DEFAULT means. Small helpers turn a
 * call into a string, with a text starting with "?" for a refusal, so that tables of rows can be
 * compared directly. Tests that need a certain locale build a temp_machine from a changed profile
 * before the first call; the others take the fixture's machine, which answers as en-US. Buffer
 * sizes and error codes are checked by calling the functions directly.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/locales/locales.h"
#include "tests/support/machine_fixture.h"

namespace {

// The buffer is copied into the returned string before it goes out of scope; "?" marks a failure.
std::wstring info(LCTYPE type) {
  wchar_t buffer[16] = {};
  return GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 16) > 0 ? buffer : L"?";
}

std::wstring number(const wchar_t* value, const NUMBERFMTW* format = nullptr) {
  wchar_t buffer[64] = {};
  return GetNumberFormatW(LOCALE_USER_DEFAULT, 0, value, format, buffer, 64) > 0 ? buffer : L"?";
}

// One locale of the number format table with the texts expected for it; the two numbers are
// formatted with no format given, so the table row supplies every setting.
struct locale_case {
  const char* name;
  LCID locale;
  const wchar_t* decimal;
  const wchar_t* thousand;
  const wchar_t* grouped;   // 1234567.891
  const wchar_t* negative;  // -0.5
};

// Not based on machine_test, because each parameter needs a machine with its own locale.
class Locales : public ::testing::TestWithParam<locale_case> {};

TEST_P(Locales, AnswerTheProfilesNumberFormat) {
  plx::platform::machine_profile p;
  p.locale = GetParam().locale;
  // Must be alive while info and number run, since both ask for the user's default locale.
  plx::testing::temp_machine machine(p);
  EXPECT_EQ(info(LOCALE_SDECIMAL), GetParam().decimal);
  EXPECT_EQ(info(LOCALE_STHOUSAND), GetParam().thousand);
  EXPECT_EQ(info(LOCALE_SGROUPING), L"3;0");
  EXPECT_EQ(info(LOCALE_ILZERO), L"1");
  EXPECT_EQ(info(LOCALE_INEGNUMBER), L"1");
  // Two digits are kept and the third is 1, so .891 becomes .89 without a carry.
  EXPECT_EQ(number(L"1234567.891"), GetParam().grouped);
  EXPECT_EQ(number(L"-0.5"), GetParam().negative);
}

// The name generator gives each case a readable name; test names may not contain a hyphen, hence
// "enUS".
INSTANTIATE_TEST_SUITE_P(Table, Locales,
                         ::testing::Values(locale_case{"enUS", 0x0409, L".", L",", L"1,234,567.89", L"-0.50"},
                                           locale_case{"deDE", 0x0407, L",", L".", L"1.234.567,89", L"-0,50"}),
                         [](const auto& i) { return std::string(i.param.name); });

class NumberFormat : public plx::testing::machine_test {};

TEST_F(NumberFormat, FollowsAGivenFormatRoundsAndRefusesWhatIsNoNumber) {
  // Arrays rather than literals, because the separator fields of NUMBERFMTW point to writable
  // text.
  wchar_t point[] = L".";
  wchar_t blank[] = L" ";
  struct row {
    const wchar_t* value;
    NUMBERFMTW format;
    const wchar_t* shown;
  };
  // The format values are digits, leading zero, grouping, the two separators and the negative
  // order. 0.995 carries through both nines into the whole part, and 999999.996 gains a digit
  // before it is grouped.
  for (const auto& r : {row{L"1234.5", {2, 1, 3, point, blank, 1}, L"1 234.50"},
                        row{L"0.995", {2, 0, 3, point, blank, 1}, L"1.00"},
                        row{L"0.25", {2, 0, 3, point, blank, 1}, L".25"},
                        row{L"-12", {0, 1, 0, point, blank, 0}, L"(12)"},
                        row{L"-12", {1, 1, 0, point, blank, 3}, L"12.0-"},
                        row{L"-0.001", {2, 1, 3, point, blank, 1}, L"0.00"},
                        row{L"999999.996", {2, 1, 3, point, blank, 1}, L"1 000 000.00"}}) {
    EXPECT_EQ(number(r.value, &r.format), r.shown) << r.value;
  }
  wchar_t buffer[4];
  // "1,234.50" is 8 characters and the terminator makes 9.
  EXPECT_EQ(GetNumberFormatW(LOCALE_USER_DEFAULT, 0, L"1234.5", nullptr, nullptr, 0), 9);
  EXPECT_EQ(GetNumberFormatW(LOCALE_USER_DEFAULT, 0, L"1234.5", nullptr, buffer, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // The small buffer does not matter here: the text is checked before the size, so the code is
  // ERROR_INVALID_PARAMETER.
  for (const wchar_t* bad : {L"1e5", L"", L"-", L"1.2.3", L" 1"}) {
    EXPECT_EQ(GetNumberFormatW(LOCALE_USER_DEFAULT, 0, bad, nullptr, buffer, 4), 0) << bad;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // Japanese has ISO names but no number format row, so this type is refused.
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_SDECIMAL, buffer, 4), 0);
}

class IsoNames : public plx::testing::machine_test {};

// Appends the error code to the "?", so one comparison covers both the refusal and its reason.
std::wstring iso(LCID locale, LCTYPE type) {
  wchar_t buffer[16] = {};
  SetLastError(0);
  return GetLocaleInfoW(locale, type, buffer, 16) > 0 ? buffer : L"?" + std::to_wstring(GetLastError());
}

TEST_F(IsoNames, LanguageAndCountryOfSpecificNeutralAndUnknownLocales) {
  const std::wstring refused = L"?" + std::to_wstring(ERROR_INVALID_PARAMETER);
  struct row {
    LCID locale;
    const wchar_t* language;
    std::wstring country;
  };
  // 9 and 0x1A are neutral: they have a language but no country, and 0x1A gives hr because its row
  // precedes sr.
  for (const auto& r : {row{1031, L"de", L"DE"}, row{1028, L"zh", L"TW"}, row{1036, L"fr", L"FR"},
                        row{1037, L"he", L"IL"}, row{2074, L"sr", L"CS"}, row{1050, L"hr", L"HR"},
                        row{2070, L"pt", L"PT"}, row{1044, L"nb", L"NO"}, row{9, L"en", refused},
                        row{0x1A, L"hr", refused}, row{LOCALE_USER_DEFAULT, L"en", L"US"}}) {
    SCOPED_TRACE(r.locale);
    EXPECT_EQ(iso(r.locale, LOCALE_SISO639LANGNAME), r.language);
    EXPECT_EQ(iso(r.locale, LOCALE_SISO3166CTRYNAME), r.country);
  }
  // 0x0C07 has German as its primary language but a sub-language without a row; a specific id does
  // not fall back to its language.
  for (const LCID unknown : {LCID(0x0FFF), LCID(0x0C07), LCID(0x7F)}) {
    EXPECT_EQ(iso(unknown, LOCALE_SISO639LANGNAME), refused) << unknown;
    EXPECT_EQ(iso(unknown, LOCALE_SISO3166CTRYNAME), refused) << unknown;
  }
  EXPECT_EQ(GetLocaleInfoW(1031, LOCALE_SISO639LANGNAME, nullptr, 0), 3);
}

TEST_F(IsoNames, TheAnsiFormAnswersTheSameNamesInBytes) {
  struct row {
    LCID locale;
    LCTYPE type;
    const char* text;  // null: refused with ERROR_INVALID_PARAMETER
  };
  const row rows[] = {
      {1033, LOCALE_SISO639LANGNAME, "en"}, {1033, LOCALE_SISO3166CTRYNAME, "US"},
      {1031, LOCALE_SISO639LANGNAME, "de"}, {1031, LOCALE_SISO3166CTRYNAME, "DE"},
      {0x0FFF, LOCALE_SISO639LANGNAME, nullptr}, {0x0FFF, LOCALE_SISO3166CTRYNAME, nullptr},
      {9, LOCALE_SISO3166CTRYNAME, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.locale) + " " + std::to_string(r.type));
    char buffer[100] = {};
    SetLastError(0);
    const int written = GetLocaleInfoA(r.locale, r.type, buffer, static_cast<int>(sizeof(buffer)));
    if (r.text) {
      // Two letters and the terminator.
      EXPECT_EQ(written, 3);
      EXPECT_STREQ(buffer, r.text);
    } else {
      EXPECT_EQ(written, 0);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
  }
  EXPECT_EQ(GetLocaleInfoA(1031, LOCALE_SISO639LANGNAME, nullptr, 0), 3);
  // Room for the letters but not for the terminator.
  char small[2] = {};
  EXPECT_EQ(GetLocaleInfoA(1031, LOCALE_SISO639LANGNAME, small, 2), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(LocaleNames, OfTheTableTheProfileAndUnknownIdsWithTheirBufferSizes) {
  plx::platform::machine_profile p;
  p.locale = 0x0407;
  plx::testing::temp_machine machine(p);
  struct row {
    LCID locale;
    int chars;
    int result;
    const wchar_t* name;
    DWORD error;
  };
  // "en-US" needs 6, so 5 is one short. 0x0411 is refused although it has ISO names, since locale
  // names come from the number format table.
  const row rows[] = {
      {1033, 85, 6, L"en-US", 0},
      {1031, 6, 6, L"de-DE", 0},
      {LOCALE_USER_DEFAULT, 85, 6, L"de-DE", 0},
      {1033, 0, 6, L"", 0},
      {1033, 5, 0, L"", ERROR_INSUFFICIENT_BUFFER},
      {0x0411, 85, 0, L"", ERROR_INVALID_PARAMETER},
  };
  for (const row& r : rows) {
    wchar_t buffer[85] = {};
    SetLastError(0);
    // A size of 0 goes with a null buffer, to show that asking for the count needs none.
    EXPECT_EQ(LCIDToLocaleName(r.locale, r.chars ? buffer : nullptr, r.chars, 0), r.result) << r.locale;
    // The buffer starts zeroed, so an empty string shows that a refusal or a size query wrote
    // nothing visible.
    EXPECT_EQ(std::wstring(buffer), r.name) << r.locale;
    if (r.error) {
      EXPECT_EQ(GetLastError(), r.error) << r.locale;
    }
  }
}

}  // namespace
