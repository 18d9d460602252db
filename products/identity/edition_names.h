// The names shown for the maker's editions and products: the display name of an edition (long with the
// brand word, or short; in French for the editions that have one), whether an edition belongs to the main
// brand, and the compact one-word name of another installed product of the maker.
//
// Pure functions over constant tables; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::branding {

// The edition's long name (`with_brand`) or short name, the French pair for language 1036 where the edition
// has one; empty for a number without a row.
std::wstring GetProductDisplayName(std::int32_t edition, bool with_brand, std::uint16_t language);
// True for 1, 2, 3, 12, 14 and 18 to 22.
bool IsPrimaryBrandProduct(std::int32_t edition);
// True for 15, 16 and 17 (the sister brand's editions).
bool IsSisterBrandProduct(std::int32_t edition);
// The brand word ("Xal" for kind 2, "Dorad" otherwise) and the product's name, run together without blanks.
std::wstring MakeCompactProductName(std::uint32_t product_type, std::uint32_t brand_kind);

}  // namespace plx::branding
