/*
 * Looks a product number up by scanning a constant table, and throws for a number without a row
 * instead of returning an empty name: GetName(8) gives "Keyward", while 6 and 7 have no row and
 * throw.
 */
#include "services/compat/product_mapping.h"

#include <fmt/format.h>

#include "framework/exceptions/exceptions.h"

namespace plx::compat {

namespace {

constexpr ProductMapping::Row kRows[] = {
    {0, L"Vavovorav"}, {1, L"Webrinse"}, {2, L"Vantrel"},  {3, L"HXBrowser"}, {4, L"Cleanup"},  {5, L"Trimso"},
    {8, L"Keyward"},   {9, L"Keyhold"},  {10, L"Voltkeep"}, {11, L"Brixel"},  {12, L"Trazon"}, {13, L"Gearlint"},
};

}  // namespace

std::span<const ProductMapping::Row> ProductMapping::Rows() { return kRows; }

std::wstring ProductMapping::GetName(std::int32_t product) {
  for (const Row& row : kRows) {
    if (row.first == product) return row.second;
  }
  throw exceptions::error(fmt::format("ProductMapping: unknown plx::branding::Product {}!", product));
}

}  // namespace plx::compat
