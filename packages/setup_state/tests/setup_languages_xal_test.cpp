// The languages a Xal product's setup offers.
#include "packages/setup_state/identity/setup_languages.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/machine_fixture.h"

namespace {

class XalSetupLanguages : public plx::testing::machine_test {};

TEST_F(XalSetupLanguages, TheXalBrandListsTwentySixLanguagesStartingWithCzech) {
  const auto& table = plx::mervik::GetLanguageTable();
  ASSERT_EQ(table.size(), 26u);
  EXPECT_EQ(table.front().language_id, 1029);
  EXPECT_EQ(std::wstring(table.front().component_name), L"qis_dll_cze");
  EXPECT_EQ(plx::mervik::FindSetupLanguage(1093), nullptr);  // no Bengali
  ASSERT_NE(plx::mervik::FindSetupLanguage(1055), nullptr);
  EXPECT_EQ(plx::mervik::FindSetupLanguage(1055)->string_id, 22082);
}

}  // namespace
