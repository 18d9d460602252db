// The run state of the sister brand's product: this test program's identity is "xal-av".
#include <gtest/gtest.h>

#include "engine/state/mervik_state.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

bool VolatileFlag(const wchar_t* key) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  return RegGetValueW(HKEY_LOCAL_MACHINE, key, L"", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
         value == 1;
}

class SisterBrand : public plx::testing::machine_test {};

TEST_F(SisterBrand, ALumicInstallationSetsTheSisterBrandsVolatileFlag) {
  ASSERT_EQ(branding::GetThisBrand(), branding::Brand::xal);
  MervikState state;
  state.lumic_enabled = true;
  state.SetRebootNeeded();
  state.SaveState(nullptr);
  EXPECT_TRUE(VolatileFlag(L"SOFTWARE\\Lumic_Volatile\\xal-av"));
  EXPECT_FALSE(VolatileFlag(L"SOFTWARE\\Lumic_Volatile\\dorad-av"));
}

TEST_F(SisterBrand, WithoutLumicNeitherFlagIsSet) {
  MervikState state;
  state.SetRebootNeeded();
  state.SaveState(nullptr);
  EXPECT_FALSE(VolatileFlag(L"SOFTWARE\\Lumic_Volatile\\xal-av"));
  EXPECT_FALSE(VolatileFlag(L"SOFTWARE\\Lumic_Volatile\\dorad-av"));
}

}  // namespace
}  // namespace plx::mervik
