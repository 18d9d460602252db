// The product family's names for brands and products: the two enumerations every subsystem uses to name a
// product, their text forms, and product ids ("<brand id>-<product code>", e.g. "dorad-av").
//
// Pure functions over constant tables; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace plx::branding {

enum class Brand : std::uint32_t {
  unknown = 0,
  dorad = 1,
  xal = 2,
  brenna = 3,
  pelmor = 4,
  yelda = 5,
  tolvar = 6,
  placeholder = 7,
};

// The legacy product enumeration; 6 is the result of every failed lookup.
enum class Product : std::uint32_t {
  av = 0,
  vpn = 2,
  zolt_legacy = 4,
  zolt = 5,
  unknown = 6,
  av_vps = 7,
  zhib = 8,
  zjox = 9,
  zgux = 10,
  zwex = 11,
  znolt = 12,
  zyrd = 13,
  lumic = 14,
  zdwc = 15,
  clear = 16,
  zkvb = 17,
  zfep = 18,
  suite = 19,
  family = 20,
  zwl = 21,
  foundation = 22,
  zqar = 23,
};

// Columns of the brand table; a value outside 1 to 7 is the unknown brand.
std::wstring BrandToString(Brand brand);
std::wstring BrandToCompanyName(Brand brand);
std::wstring BrandToPrefix(Brand brand);
// Exact, case-sensitive match of a brand id; Brand::unknown otherwise.
Brand BrandFromString(std::wstring_view text);

std::wstring ProductToString(Product product);
// Exact, case-sensitive match among the codes that parse back; Product::unknown otherwise.
Product ProductFromString(std::wstring_view text);
// As ProductFromString; throws exceptions::error 87 when the text is no product code.
Product ProductFromModuleName(std::wstring_view text);

std::wstring MakeProductId(Brand brand, Product product);
// {product, brand} of "<brand>-<product>"; throws exceptions::error 87 when the id has no hyphen.
std::pair<Product, Brand> ParseProductId(std::wstring_view id);
// The brand of the text before the first hyphen (of the whole text without one).
Brand BrandFromProductIdPrefix(std::wstring_view id);
// {brand, text after the first hyphen}; throws exceptions::fatal 87 without a hyphen or without a rest.
std::pair<Brand, std::wstring> SplitProductId(std::wstring_view id);

// Fields of the per-brand name table; empty for brands outside 1 to 7.
struct brand_names {
  const wchar_t* brand_id;
  const wchar_t* capitalised_prefix;
  const wchar_t* company_name;
  const wchar_t* short_company_name;
  const wchar_t* long_company_name;
};
const brand_names& BrandNames(Brand brand);

// True for the branding product codes of the secondary brand group: 15, 16 and 17.
bool IsSecondaryBrandProduct(std::int32_t code);

}  // namespace plx::branding
