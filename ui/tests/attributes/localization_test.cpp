// Localised texts over the attributes page and the test pages module's string tables (1033, 1031 and 1037):
// [IDS] in a fixed language and by the standard lookup, the 1033 fallbacks, ids that skip an element,
// upper-casing with [2upper] and [to_upper], and the display mapping of Greek and Romanian capitals.
#include "ui/window/attributes/localization.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/resources_urls/resource_module.h"
#include "ui/tests/attributes/attribute_page.h"

namespace {

using plx::testing::html_of;
using plx::testing::text_of;
using plx::ui::attributes::LocalizeUnder;
using plx::ui_testing::attribute_page_test;

class localization_test : public attribute_page_test {
 protected:
  HMODULE strings() const { return DollarResourceModule().Get(); }
  std::string content(const wchar_t* id) const { return html_of(find(id), false); }
};

TEST_F(localization_test, IdsTakesTheStringInTheFixedLanguageOrEnglish) {
  struct language_case {
    std::optional<WORD> language;
    std::string hello, english_only, english_block;
  };
  const std::vector<language_case> cases = {
      // No fixed language: the module's standard lookup (the thread's UI language, 1033 here).
      {std::nullopt, "Hello <b>world</b>", "Only in English", "English block only"},
      {1033, "Hello <b>world</b>", "Only in English", "English block only"},
      // An entry empty in 1031 and a block 1031 lacks both give the English text.
      {1031, "Hallo <b>Welt</b>", "Only in English", "English block only"},
      {1037, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D <b>\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D</b>", "Only in English",
       "English block only"},
  };
  for (const language_case& c : cases) {
    reload();
    LocalizeUnder(root_, strings(), c.language);
    const std::string label = c.language ? std::to_string(*c.language) : "none";
    EXPECT_EQ(content(L"hello"), c.hello) << label;
    EXPECT_EQ(content(L"english_only"), c.english_only) << label;
    EXPECT_EQ(content(L"english_block"), c.english_block) << label;
  }
}

TEST_F(localization_test, IdsThatNameNoStringLeaveTheContent) {
  for (std::optional<WORD> language : {std::optional<WORD>(), std::optional<WORD>(1031)}) {
    reload();
    LocalizeUnder(root_, strings(), language);
    EXPECT_EQ(content(L"absent"), "absent");
    EXPECT_EQ(content(L"not_a_number"), "not a number");
    EXPECT_EQ(content(L"too_big"), "too big") << "an id beyond 32 bits skips the element";
    EXPECT_EQ(content(L"int_max"), "int max");
    // The leading digits are the id.
    EXPECT_EQ(content(L"digits_first"), "Big");
  }
}

TEST_F(localization_test, UpperCasingWithAndWithoutIds) {
  LocalizeUnder(root_, strings(), std::nullopt);
  EXPECT_EQ(content(L"two_upper"), "BIG");
  EXPECT_EQ(text_of(find(L"ids_to_upper")), L"ΚΑΛΗΜΕΡΑ ΩΡΑ") << "capitals without tonos";
  EXPECT_EQ(content(L"upper_alone"), "stays as it is") << "2upper counts only with IDS";
  // to_upper alone upper-cases the element's own text, which stays text.
  EXPECT_EQ(text_of(find(L"own_upper")), L"FISH & CHIPS <B>");
  EXPECT_EQ(plx::testing::select_one(find(L"own_upper"), L"b"), nullptr);
}

TEST_F(localization_test, LongTextsAreCutToTheBuffer) {
  HELEMENT e = find(L"own_upper");
  const std::wstring long_text(12000, L'a');
  ASSERT_EQ(HTMLayoutSetElementInnerText16(e, long_text.c_str(), static_cast<UINT>(long_text.size())), HL_OK);
  LocalizeUnder(find(L"texts"), strings(), std::nullopt);
  EXPECT_EQ(text_of(e), std::wstring(kLocalizedTextMax, L'A'));

  // A string of 10 001 characters ("abcd " 2000 times and "x"), by either lookup.
  std::wstring cut;
  for (int i = 0; i < 2000; ++i) cut += L"ABCD ";
  cut.resize(kLocalizedTextMax);
  for (std::optional<WORD> language : {std::optional<WORD>(), std::optional<WORD>(1031)}) {
    reload();
    LocalizeUnder(root_, strings(), language);
    EXPECT_EQ(text_of(find(L"long_text")), cut);
  }

  std::wstring text(10000, L'\x03AC');
  ToUpperDisplay(text);
  EXPECT_EQ(text, std::wstring(kLocalizedTextMax, L'\x0391'));
  // An empty own text leaves the element empty.
  e = find(L"own_upper");
  ASSERT_EQ(HTMLayoutSetElementInnerText16(e, L"", 0), HL_OK);
  LocalizeUnder(find(L"texts"), strings(), std::nullopt);
  EXPECT_EQ(text_of(e), L"");
}

TEST_F(localization_test, LoadStringInLanguageFallsBackToEnglish) {
  struct lookup_case {
    UINT id;
    WORD language;
    std::optional<std::wstring> expected;
  };
  const std::vector<lookup_case> cases = {
      {61001, 1031, L"Hallo <b>Welt</b>"},
      {61002, 1031, L"Only in English"},
      {61040, 1037, L"English block only"},
      {61002, 1033, L"Only in English"},
      {61003, 1033, std::nullopt},  // an empty slot of a block that exists
      {61003, 1031, std::nullopt},
      {61099, 1031, std::nullopt},  // no block in any language
      {0xFFFFFFF0u, 1033, std::nullopt},
  };
  for (const lookup_case& c : cases) {
    std::wstring text = L"untouched";
    EXPECT_EQ(LoadStringInLanguage(strings(), c.id, c.language, text), c.expected.has_value())
        << c.id << " in " << c.language;
    EXPECT_EQ(text, c.expected.value_or(L"untouched")) << c.id << " in " << c.language;
  }
}

TEST_F(localization_test, DisplayUpperCaseMapsGreekAndRomanianCapitals) {
  struct upper_case {
    std::wstring text, expected;
  };
  const std::vector<upper_case> cases = {
      // Lower case with tonos, and the capitals with tonos, become capitals without it.
      {L"\x03AC\x03AD\x03AE\x03AF\x03CC\x03CD\x03CE", L"\x0391\x0395\x0397\x0399\x039F\x03A5\x03A9"},
      {L"\x0386\x0388\x0389\x038A\x038C\x038E\x038F", L"\x0391\x0395\x0397\x0399\x039F\x03A5\x03A9"},
      // The ano teleia and the unassigned points between stay.
      {L"\x0387\x038B\x038D", L"\x0387\x038B\x038D"},
      // Romanian comma-below letters, small and capital.
      {L"\x0219\x021B", L"\x0218\x021A"},
      {L"\x0218\x021A", L"\x0218\x021A"},
      {L"știință", L"ȘTIINȚĂ"},
      {L"", L""},
  };
  for (const upper_case& c : cases) {
    std::wstring text = c.text;
    ToUpperDisplay(text);
    EXPECT_EQ(text, c.expected) << plx::platform::to_utf8(c.text);
  }
  // Under the Turkish locale the linguistic upper case of "i" keeps its dot.
  ASSERT_TRUE(SetThreadLocale(0x041F));
  std::wstring turkish = L"istanbul";
  ToUpperDisplay(turkish);
  EXPECT_EQ(turkish, L"\x0130STANBUL");
  SetThreadLocale(LOCALE_USER_DEFAULT);
}

}  // namespace
