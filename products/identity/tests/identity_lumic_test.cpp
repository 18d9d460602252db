// The identity of a Dorad antivirus module (see its resource description): its fields, and whether it keeps
// its data in the installed-products registry, which only the value "LumicEnabled" of its persistent-storage
// key decides.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/registry/registry.h"
#include "products/identity/this_product.h"
#include "tests/support/machine_fixture.h"

namespace plx::branding {
namespace {

class DoradAvIdentity : public testing::machine_test {
 protected:
  static void set_value(DWORD type, const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"DoradPersistentStorage", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"LumicEnabled", 0, type, data.data(), DWORD(data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static ThisProductInfo build() { return detail::build_product_info(GetModuleHandleW(nullptr), nullptr); }
};

TEST_F(DoradAvIdentity, FieldsOfTheAntivirus) {
  const ThisProductInfo info = build();
  EXPECT_EQ(info.product_id, L"dorad-av");
  EXPECT_EQ(info.brand, Brand::dorad);
  EXPECT_EQ(info.product, Product::av);
  EXPECT_EQ(info.module_id, L"");
  EXPECT_EQ(info.prefix, L"plx");
  EXPECT_EQ(info.short_company_name, L"Dorad");
  EXPECT_EQ(info.company_name, L"Dorad Software");
  EXPECT_EQ(MakeProductId(info.brand, info.product), info.product_id);
  EXPECT_FALSE(info.lumic_enabled);  // no key
}

TEST_F(DoradAvIdentity, OnlyANonZeroDwordEnablesTheRegistry) {
  const struct {
    DWORD type;
    std::vector<BYTE> data;
    bool enabled;
  } cases[] = {
      {REG_DWORD, {1, 0, 0, 0}, true},
      {REG_DWORD, {0, 0, 1, 0}, true},
      {REG_DWORD, {0, 0, 0, 0}, false},
      {REG_SZ, {'1', 0, 0, 0, 0, 0, 0, 0}, false},
      {REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
      {REG_BINARY, {1, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    set_value(c.type, c.data);
    EXPECT_EQ(build().lumic_enabled, c.enabled) << "type " << c.type;
  }
}

}  // namespace
}  // namespace plx::branding
