// The product words of the maker's products by product number (the values of plx::branding::Product): the
// names under which the products keep their registry keys and folders. A constant table, in table order.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace plx::compat {

class ProductMapping {
 public:
  using Row = std::pair<std::int32_t, const wchar_t*>;
  static std::span<const Row> Rows();
  // The word of the first row of `product`; plx::exceptions::error "ProductMapping: unknown
  // plx::branding::Product {}!" for a number of no row.
  static std::wstring GetName(std::int32_t product);
};

}  // namespace plx::compat
