// The browser table: each bit names one record, a family mask covers exactly the channels of its browser.
#include "products/browser_codes/browser_table.h"

#include <gtest/gtest.h>

#include <set>

namespace plx::branding {
namespace {

TEST(BrowserTable, TheEdgeDevBitAndItsFamily) {
  const BrowserRecord* dev = find_browser_by_bit(0x8000);
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->display_name, "Microsoft Edge Dev");
  EXPECT_EQ(dev->family_mask, 0xC000u);
  const BrowserRecord* stable = find_browser_by_display_name("Microsoft Edge");
  ASSERT_NE(stable, nullptr);
  EXPECT_EQ(stable->bit & dev->family_mask, stable->bit) << "the family mask covers Microsoft Edge too";
  EXPECT_EQ(find_browser_by_display_name("microsoft edge"), nullptr) << "display names are exact";
  EXPECT_EQ(find_browser_by_bit(0x3), nullptr);
  EXPECT_EQ(find_browser_by_process_name(L"HARBEXBROWSER")->display_name, "Harbex Stable");
  EXPECT_EQ(find_browser_by_process_name(L"firefox")->display_name, "Firefox") << "the first of a family";
  EXPECT_EQ(find_browser_by_process_name(L"none"), nullptr);
}

TEST(BrowserTable, BitsAreSingleAndUniqueAndEachFamilyIsTheUnionOfItsChannels) {
  const auto& table = browser_table();
  ASSERT_EQ(table.size(), 22u);
  std::set<std::uint32_t> bits;
  for (const BrowserRecord& record : table) {
    EXPECT_EQ(record.bit & (record.bit - 1), 0u) << record.display_name;
    EXPECT_TRUE(bits.insert(record.bit).second) << record.display_name;
    std::uint32_t channels = 0;
    for (const BrowserRecord& other : table) {
      if (other.family_mask == record.family_mask) channels |= other.bit;
    }
    EXPECT_EQ(channels, record.family_mask) << record.display_name;
  }
}

}  // namespace
}  // namespace plx::branding
