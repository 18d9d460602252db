/*
 * Turns the running product's brand and product into its telemetry number.
 */
#include "framework/engine_values/tolbin_product_id.h"

#include "framework/exceptions/exceptions.h"
#include "products/identity/this_product.h"

using plx::branding::Brand;
using plx::branding::Product;

std::int32_t TolbinProductIdFor(Brand brand, Product product) {
  // Must come before the switch, whose Dorad case returns 1 without looking at the product.
  if (brand == Brand::dorad && product == Product::suite) return 256;
  switch (brand) {
    case Brand::dorad: return 1;
    case Brand::xal: return 64;
    case Brand::yelda: return 500;
    case Brand::tolvar: return 600;
    default: throw plx::exceptions::fatal("Invalid brand");
  }
}

std::int32_t GetTolbinProductId() {
  // Only fetched here; TolbinProductIdFor judges it, after the product lookup has had its chance
  // to throw.
  const Brand brand = plx::branding::GetThisProduct().brand;
  const Product product = plx::branding::GetThisLegacyProduct();
  return TolbinProductIdFor(brand, product);
}
