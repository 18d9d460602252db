// A locale as language and country codes: specific locales in lower case, a neutral or unknown one refused
// with the text unchanged, and every language of the setup's table named by the machine.
#include <gtest/gtest.h>

#include <string>

#include "packages/setup_state/identity/setup_languages.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "ui/setup/ipm/ipm_url.h"

namespace {

class LocaleCode : public plx::testing::machine_test {};

TEST_F(LocaleCode, SpecificLocalesGiveLowerCaseCodesOthersLeaveTheTextAlone) {
  struct row {
    LCID locale;
    const wchar_t* code;  // null: refused
  };
  for (const row& r : {row{1033, L"en-us"}, row{1028, L"zh-tw"}, row{2052, L"zh-cn"}, row{1037, L"he-il"},
                       row{2074, L"sr-cs"}, row{LOCALE_USER_DEFAULT, L"en-us"}, row{9, nullptr},
                       row{0x0FFF, nullptr}}) {
    SCOPED_TRACE(r.locale);
    std::wstring text = L"kept";
    EXPECT_EQ(GetLocaleCode(r.locale, text), r.code != nullptr);
    EXPECT_EQ(text, r.code ? r.code : L"kept");
  }
}

TEST_F(LocaleCode, EveryLanguageOfTheSetupTableHasItsCodes) {
  for (const plx::mervik::SetupLanguage& language : plx::mervik::GetLanguageTable()) {
    std::wstring text;
    EXPECT_TRUE(GetLocaleCode(language.language_id, text)) << language.language_id;
    EXPECT_EQ(text.size(), 5u) << language.language_id;
  }
}

}  // namespace
