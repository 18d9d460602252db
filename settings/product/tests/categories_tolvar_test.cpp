// The default copies of a product with the LumicEnabled flag: its main settings INI file is reset from the
// data folder's "settings.ori".
#include <gtest/gtest.h>

#include "settings/product/convert/categories.h"

namespace {

namespace conv = plx::projects::dorad::settings_convert;

TEST(SettingsCategoriesWithLumic, TheMainIniIsResetFromTheDataFolder) {
  const auto& copies = conv::GetDefaultCopies();
  ASSERT_EQ(copies.size(), 7u);
  const auto main = copies.find({L"settings.ini", L""});
  ASSERT_NE(main, copies.end());
  EXPECT_EQ(main->second, (conv::ConfigInfo{L"settings.ori", L""}));
  EXPECT_EQ(conv::GetCategoryConfigs(0x1), (conv::ConfigInfos{{L"settings.ini", L""}}));
}

}  // namespace
