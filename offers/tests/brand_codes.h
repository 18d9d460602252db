// The Chrome offer's default codes over install kind and Windows generation, for the brand of the test
// program (a test per brand family, each with its own version resource).
#pragma once

#include <gtest/gtest.h>

#include "base/environment/os_version.h"
#include "offers/product_manager.h"
#include "products/identity/partner_codes.h"
#include "tests/support/machine_fixture.h"

namespace plx::offering::testing {

inline void ExpectChromeCodes(const branding::ChromeCodeFamily& f, const wchar_t* reactivation) {
  struct Row {
    DWORD major, minor, build;
    std::int32_t kind;
    const wchar_t* code;
  };
  const Row rows[] = {
      {10, 0, 19045, 1, f.kind1_windows10}, {10, 0, 19045, 2, f.other_windows10},
      {6, 3, 9600, 1, f.kind1_windows8},    {6, 3, 9600, 2, f.other_windows8},
      {6, 1, 7601, 1, f.kind1_older},       {6, 1, 7601, 2, f.other_older},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor) + " kind " + std::to_string(row.kind));
    plx::testing::temp_machine machine(plx::testing::windows_version(row.major, row.minor, row.build));
    environment::detail::forget_version_record();
    ProductManager manager;
    manager.CreateProduct(GoogleChrome::kId);
    Product& chrome = *manager.GetProduct(GoogleChrome::kId);
    chrome.install_kind = row.kind;
    EXPECT_EQ(chrome.GetBrandCode(), row.code);
    chrome.SetBrandCode(L"EXPL");
    EXPECT_EQ(chrome.GetBrandCode(), L"EXPL");
    // The reactivation code replaces any code once the try offer is confirmed (the tool is missing here).
    EXPECT_FALSE(chrome.ConfirmTry(nullptr, [](const std::wstring&, const std::wstring&, DWORD*) { return true; }));
    EXPECT_EQ(chrome.GetBrandCode(), reactivation);
    environment::detail::forget_version_record();
  }
}

}  // namespace plx::offering::testing
