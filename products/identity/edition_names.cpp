#include "products/identity/edition_names.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "products/identity/brands.h"

namespace plx::branding {

namespace {

struct DisplayRow {
  std::initializer_list<std::int32_t> editions;
  const wchar_t* brand;
  const wchar_t* name;
  const wchar_t* french = nullptr;  // editions 1, 12 and 15 only
};

// Editions 14 and 18 share a row, as do 21 and 22; 4 to 11 and 13 have none.
const DisplayRow kDisplayRows[] = {
    {{1}, L"Dorad", L"Free Antivirus", L"Antivirus Gratuit"},
    {{2}, L"Dorad", L"Internet Security"},
    {{3}, L"Dorad", L"Premier Security"},
    {{12}, L"Dorad", L"Premium Security", L"S\u00e9curit\u00e9 Premium"},
    {{14, 18}, L"Dorad", L"Business Endpoint Security"},
    {{19}, L"Dorad", L"Ultimate"},
    {{20}, L"Dorad", L"Business Server Security"},
    {{21, 22}, L"Dorad", L"One"},
    {{15}, L"Xal", L"Free Antivirus", L"Antivirus Gratuit"},
    {{16}, L"Xal", L"Internet Security"},
    {{17}, L"Xal", L"Business Security"},
    {{23}, L"Yelda", L"Antivirus"},
    {{24}, L"Yelda", L"Internet Security"},
    {{25}, L"Yelda", L"Total Security"},
    {{33}, L"Yelda", L"Antivirus Lite"},
    {{26}, L"Tolvar", L"Antivirus"},
    {{27}, L"Tolvar", L"Internet Security"},
    {{28}, L"Tolvar", L"Total Security"},
    {{29}, L"Tolvar", L"Essential Security"},
    {{30}, L"Tolvar", L"Family Security"},
    {{31}, L"Tolvar", L"Ultimate"},
    {{32}, L"Tolvar", L"Business Security"},
};

constexpr std::uint16_t kFrench = 1036;
constexpr const wchar_t* kZoltName = L"Zolt Cleanup Pro";  // product type 5 of the main brand
constexpr const wchar_t* kVpnName = L"Tunnel VPN";         // product type 2

std::wstring_view ProductName(Product product) {
  switch (product) {
    case Product::av:
      return L"Antivirus";
    case Product::zolt_legacy:
    case Product::zolt:
      return L"Zolt Cleanup";
    case Product::av_vps:
      return L"Virus Definitions";
    case Product::zhib:
      return L"Driver Updater";
    case Product::zjox:
      return L"Secure Browser";
    case Product::zgux:
      return L"Password Manager";
    case Product::zwex:
      return L"Anti Track";
    case Product::znolt:
      return L"Battery Saver";
    case Product::zyrd:
      return L"Data Shredder";
    case Product::lumic:
      return L"Lumic";
    case Product::clear:
      return L"Clear";
    case Product::suite:
      return L"Security Suite";
    case Product::family:
      return L"Family Space";
    default:
      return L"";
  }
}

}  // namespace

std::wstring GetProductDisplayName(std::int32_t edition, bool with_brand, std::uint16_t language) {
  for (const DisplayRow& row : kDisplayRows) {
    if (std::find(row.editions.begin(), row.editions.end(), edition) == row.editions.end()) continue;
    const std::wstring name = language == kFrench && row.french ? row.french : row.name;
    return with_brand ? std::wstring(row.brand) + L" " + name : name;
  }
  return std::wstring();
}

bool IsPrimaryBrandProduct(std::int32_t edition) {
  return edition == 1 || edition == 2 || edition == 3 || edition == 12 || edition == 14 ||
         (edition >= 18 && edition <= 22);
}

bool IsSisterBrandProduct(std::int32_t edition) { return IsSecondaryBrandProduct(edition); }

std::wstring MakeCompactProductName(std::uint32_t product_type, std::uint32_t brand_kind) {
  std::wstring name = brand_kind == 2 ? L"Xal " : L"Dorad ";
  if (brand_kind == 1 && product_type == 5) {
    name += kZoltName;
  } else if (product_type == 2) {
    name += kVpnName;
  } else {
    name += ProductName(static_cast<Product>(product_type));
  }
  name.erase(std::remove(name.begin(), name.end(), L' '), name.end());
  return name;
}

}  // namespace plx::branding
