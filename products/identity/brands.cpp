#include "products/identity/brands.h"

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"

namespace plx::branding {

namespace {

struct brand_row {
  const wchar_t* id;
  const wchar_t* company;
  const wchar_t* prefix;
  brand_names names;
};

constexpr brand_row kBrands[] = {
    {L"", L"", L"UnknownBrandPrefix", {L"", L"", L"", L"", L""}},
    {L"dorad", L"Dorad Software", L"plx", {L"dorad", L"Dorad", L"Dorad Software", L"Dorad", L"Dorad Software"}},
    {L"xal", L"XAL", L"xal", {L"xal", L"Xal", L"XAL", L"XAL", L"XAL Technologies"}},
    {L"brenna", L"Brenna", L"bnz", {L"brenna", L"Brenna", L"Brenna", L"Brenna", L"Brenna"}},
    {L"pelmor", L"Pelmor", L"mlw", {L"pelmor", L"Pelmor", L"Pelmor", L"Pelmor", L"Pelmor"}},
    {L"yelda", L"Yelda", L"yqd", {L"yelda", L"Yelda", L"Yelda", L"Yelda", L"Yelda"}},
    {L"tolvar", L"Tolvar", L"tzv", {L"tolvar", L"Tolvar", L"Tolvar", L"Tolvar", L"Tolvar"}},
    {L"PlaceholderBrand",
     L"PlaceholderBrandCompany",
     L"PlaceholderBrandPrefix",
     {L"PlaceholderBrand", L"PlaceholderBrandCapitalizedLongPrefix", L"PlaceholderBrandCompany",
      L"PlaceholderBrandShortCompanyName", L"PlaceholderBrandLongCompanyName"}},
};

const brand_row& row(Brand brand) {
  const auto index = static_cast<std::uint32_t>(brand);
  return kBrands[index >= 1 && index <= 7 ? index : 0];
}

struct product_row {
  const wchar_t* code;
  bool parsed;
};

// Indexed by the enumeration's value.
constexpr product_row kProducts[] = {
    {L"av", true},     {L"", false},      {L"vpn", true},        {L"", false},     {L"zolt", false},
    {L"zolt", true},   {L"", false},      {L"av-vps", true},     {L"zhib", false}, {L"zjox", false},
    {L"zgux", true},   {L"zwex", true},   {L"znolt", true},      {L"zyrd", true},  {L"lumic", true},
    {L"zdwc", true},   {L"clear", true},  {L"zkvb", true},       {L"zfep", false}, {L"suite", true},
    {L"family", true}, {L"zwl", true},    {L"foundation", true}, {L"zqar", true},
};
constexpr std::uint32_t kProductCount = sizeof(kProducts) / sizeof(kProducts[0]);

}  // namespace

std::wstring BrandToString(Brand brand) { return row(brand).id; }
std::wstring BrandToCompanyName(Brand brand) { return row(brand).company; }
std::wstring BrandToPrefix(Brand brand) { return row(brand).prefix; }
const brand_names& BrandNames(Brand brand) { return row(brand).names; }

Brand BrandFromString(std::wstring_view text) {
  for (std::uint32_t i = 1; i <= 7; ++i) {
    if (text == kBrands[i].id) return static_cast<Brand>(i);
  }
  return Brand::unknown;
}

std::wstring ProductToString(Product product) {
  const auto index = static_cast<std::uint32_t>(product);
  return index < kProductCount ? kProducts[index].code : L"";
}

Product ProductFromString(std::wstring_view text) {
  for (std::uint32_t i = 0; i < kProductCount; ++i) {
    if (kProducts[i].parsed && text == kProducts[i].code) return static_cast<Product>(i);
  }
  return Product::unknown;
}

Product ProductFromModuleName(std::wstring_view text) {
  const Product product = ProductFromString(text);
  if (product == Product::unknown) {
    throw exceptions::error(exceptions::error_formatted, ERROR_INVALID_PARAMETER,
                            L"Unable to convert module \"{}\" to product enum.", text);
  }
  return product;
}

std::wstring MakeProductId(Brand brand, Product product) {
  return BrandToString(brand) + L"-" + ProductToString(product);
}

std::pair<Product, Brand> ParseProductId(std::wstring_view id) {
  const auto hyphen = id.find(L'-');
  if (hyphen == std::wstring_view::npos) {
    throw exceptions::error(exceptions::error_formatted, ERROR_INVALID_PARAMETER, L"\"{}\" is not valid product id",
                            id);
  }
  return {ProductFromString(id.substr(hyphen + 1)), BrandFromString(id.substr(0, hyphen))};
}

Brand BrandFromProductIdPrefix(std::wstring_view id) {
  return BrandFromString(id.substr(0, id.find(L'-')));
}

std::pair<Brand, std::wstring> SplitProductId(std::wstring_view id) {
  const auto hyphen = id.find(L'-');
  if (hyphen == std::wstring_view::npos || hyphen + 1 == id.size()) {
    throw exceptions::fatal(ERROR_INVALID_PARAMETER, "Invalid product id!");
  }
  return {BrandFromProductIdPrefix(id), std::wstring(id.substr(hyphen + 1))};
}

bool IsSecondaryBrandProduct(std::int32_t code) { return code >= 15 && code <= 17; }

}  // namespace plx::branding
