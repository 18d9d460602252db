// The running product's identity: which brand and product this module belongs to, read once from the
// "ProductId" (and, for the suite, "ModuleId") of its version resource, with the brand's names and whether the
// product keeps its data in the installed-products registry. Plus the names derived from it.
//
// Thread safety: every getter may be called from any thread; the record and each derived name are built once
// (concurrent first callers wait) and never change. A failed build is retried by the next call.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "products/identity/brands.h"

namespace plx::branding {

struct ThisProductInfo {
  std::wstring product_id;
  Brand brand = Brand::unknown;
  Product product = Product::unknown;
  std::wstring module_id;  // only for the suite
  bool lumic_enabled = false;
  std::wstring prefix;
  std::wstring brand_id;
  std::wstring capitalised_prefix;
  std::wstring company_name;
  std::wstring short_company_name;
  std::wstring long_company_name;
};

// Throws exceptions::error when the version resource has no product id (or no usable resource section).
const ThisProductInfo& GetThisProduct();
Brand GetThisBrand();
// Throws exceptions::fatal 192 when this module's product is unknown.
Product GetThisLegacyProduct();
bool IsThisDoradSuite();
// This brand's index in per-brand tables of other components (the self-protection device names): 0 for Dorad,
// 1 for Xal, 2 for Tolvar, 3 for Yelda, 4 for every other brand.
int GetThisBrandDriverSlot();

// This product's brand for an empty id or one whose brand part is no brand; that brand otherwise.
Brand BrandFromProductId(std::wstring_view id);
const std::wstring& GetThisDefinitionsProductId();

const std::wstring& GetThisShortProductName();
const std::wstring& GetThisVavovoravName();
const std::wstring& GetThisLegacyVavovoravName();
const std::wstring& GetThisServiceExeName();
const std::wstring& GetThisUiExeName();
const std::wstring& GetThisFirewallName();
const std::wstring& GetThisToolsName();
const std::wstring& GetThisToolsServiceExeName();
const std::wstring& GetThisBusinessClientName();
const std::wstring& GetThisBusinessClientServiceName();

namespace detail {
// The record as built from the version resources of `own` (this module) and `main_program`.
ThisProductInfo build_product_info(HMODULE own, HMODULE main_program);
}  // namespace detail

}  // namespace plx::branding
