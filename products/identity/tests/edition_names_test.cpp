#include "products/identity/edition_names.h"
#include "products/identity/brands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace plx::branding {
namespace {

TEST(EditionNames, RowsSharedAndMissing) {
  for (const int edition : {0, -1, 4, 11, 13, 34}) {
    SCOPED_TRACE(edition);
    EXPECT_EQ(GetProductDisplayName(edition, true, 1033), L"");
    EXPECT_EQ(GetProductDisplayName(edition, false, 1033), L"");
  }
  for (const auto& [a, b] : {std::pair{14, 18}, std::pair{21, 22}}) {
    EXPECT_NE(GetProductDisplayName(a, true, 1033), L"");
    EXPECT_EQ(GetProductDisplayName(a, true, 1033), GetProductDisplayName(b, true, 1033));
    EXPECT_EQ(GetProductDisplayName(a, false, 1036), GetProductDisplayName(b, false, 1036));
  }
}

TEST(EditionNames, TheLongNameIsTheBrandWordABlankAndTheShortName) {
  for (int edition = 1; edition <= 33; ++edition) {
    SCOPED_TRACE(edition);
    const std::wstring short_name = GetProductDisplayName(edition, false, 1033);
    const std::wstring long_name = GetProductDisplayName(edition, true, 1033);
    if (short_name.empty()) {
      EXPECT_EQ(long_name, L"");
      continue;
    }
    ASSERT_GT(long_name.size(), short_name.size() + 1);
    EXPECT_TRUE(long_name.ends_with(L" " + short_name));
    const std::wstring brand = long_name.substr(0, long_name.size() - short_name.size() - 1);
    const bool primary = IsPrimaryBrandProduct(edition);
    EXPECT_EQ(brand == L"Dorad", primary);
    if (edition >= 15 && edition <= 17) {
      EXPECT_EQ(brand, L"Xal");
    }
  }
}

TEST(EditionNames, FrenchOnlyForItsThreeEditions) {
  for (int edition = 1; edition <= 33; ++edition) {
    SCOPED_TRACE(edition);
    const bool french = edition == 1 || edition == 12 || edition == 15;
    EXPECT_EQ(GetProductDisplayName(edition, true, 1036) != GetProductDisplayName(edition, true, 1033), french);
    EXPECT_EQ(GetProductDisplayName(edition, false, 1036) != GetProductDisplayName(edition, false, 1033), french);
  }
}

TEST(EditionNames, PrimaryAndSecondaryBrandEditions) {
  for (int edition = -1; edition <= 40; ++edition) {
    const bool primary = edition == 1 || edition == 2 || edition == 3 || edition == 12 || edition == 14 ||
                         (edition >= 18 && edition <= 22);
    EXPECT_EQ(IsPrimaryBrandProduct(edition), primary) << edition;
    const bool secondary = edition >= 15 && edition <= 17;
    EXPECT_EQ(IsSecondaryBrandProduct(edition), secondary) << edition;
    EXPECT_EQ(IsSisterBrandProduct(edition), secondary) << edition;
  }
}

TEST(EditionNames, CompactNamesAreOneWordAfterTheBrand) {
  EXPECT_EQ(MakeCompactProductName(0, 1), L"DoradAntivirus");
  EXPECT_EQ(MakeCompactProductName(0, 2), L"XalAntivirus");
  EXPECT_EQ(MakeCompactProductName(2, 2), L"XalTunnelVPN");
  // Type 5 has its own name for the main brand only.
  EXPECT_NE(MakeCompactProductName(5, 1).substr(5), MakeCompactProductName(5, 2).substr(3));
  for (std::uint32_t type = 0; type <= 25; ++type) {
    for (const std::uint32_t kind : {1u, 2u, 3u}) {
      const std::wstring name = MakeCompactProductName(type, kind);
      EXPECT_EQ(name.find(L' '), std::wstring::npos) << type;
      EXPECT_TRUE(name.starts_with(kind == 2 ? L"Xal" : L"Dorad"));
    }
  }
}

}  // namespace
}  // namespace plx::branding
