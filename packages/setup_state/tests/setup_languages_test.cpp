// The languages a Dorad product's setup offers.
#include "packages/setup_state/identity/setup_languages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/machine_fixture.h"

namespace {

class SetupLanguages : public plx::testing::machine_test {};

TEST_F(SetupLanguages, OtherBrandsListFortyFiveLanguagesStartingWithBengali) {
  const auto& table = plx::mervik::GetLanguageTable();
  ASSERT_EQ(table.size(), 45u);
  EXPECT_EQ(std::wstring(table.front().component_name), L"qis_dll_ben");
  EXPECT_EQ(table.front().language_id, 1093);
  EXPECT_EQ(std::wstring(table.back().component_name), L"qis_dll_urd");
  EXPECT_EQ(table.front().display_name[0], L'\0');
  EXPECT_FALSE(table.front().flag);
  std::set<std::uint16_t> ids;
  for (const auto& language : table) ids.insert(language.language_id);
  EXPECT_EQ(ids.size(), 45u);
  const plx::mervik::SetupLanguage* egb = plx::mervik::FindSetupLanguage(2057);
  ASSERT_NE(egb, nullptr);
  EXPECT_EQ(std::wstring(egb->component_name), L"qis_dll_egb");
  EXPECT_EQ(egb->string_id, 22090);
  EXPECT_EQ(plx::mervik::FindSetupLanguage(1111), nullptr);
  EXPECT_EQ(&plx::mervik::GetLanguageTable(), &table);
}

}  // namespace
