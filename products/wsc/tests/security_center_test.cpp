// Security Center on Windows 10 (build 19045): antivirus and firewall products from the product list, the
// antispyware products from WMI, the active antivirus, and WMI's properties read by their types.
#include "products/wsc/security_center.h"

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "platform/com/com.h"
#include "tests/support/machine_fixture.h"

namespace plx::wsc {
namespace {

Json::Value product(int provider, const char* name, int state, Json::Value wmi = Json::Value(Json::objectValue)) {
  Json::Value p;
  p["provider"] = provider;
  p["name"] = name;
  p["guid"] = std::string("{") + name + "}";
  p["state"] = state;
  p["remediation_path"] = std::string("C:\\") + name;
  if (!wmi.empty()) p["wmi"] = wmi;
  return p;
}

class Wsc : public testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    for (const Json::Value& one : products) p.document["security_center"]["products"].append(one);
    return p;
  }
  void SetUp() override {}
  void TearDown() override {
    if (initialised) CoUninitialize();
    machine_test::TearDown();
  }
  void start(std::vector<Json::Value> list) {
    products = std::move(list);
    machine_test::SetUp();
    initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_OK;
    ASSERT_TRUE(initialised);
  }

  std::vector<Json::Value> products;
  bool initialised = false;
};

TEST_F(Wsc, TheActiveAntivirusIsTheFirstOnThenTheFirstSnoozed) {
  start({product(4, "Snoozy", 2), product(4, "Expired", 3), product(4, "First On", 0), product(4, "Second On", 0),
         product(1, "Wall", 1)});
  const auto active = FindActiveVavovoravProduct();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->name, L"First On");
  EXPECT_EQ(active->instance_guid, L"{First On}");
  EXPECT_EQ(active->remediation_path, L"C:\\First On");  // the product list, not WMI
  const ProductList firewalls = GetFirewallProducts();
  ASSERT_EQ(firewalls.size(), 1u);  // no synthesised record on Windows 10
  EXPECT_EQ(firewalls[0].state, off);
}

TEST_F(Wsc, ASnoozedOneIsTakenWhenNoneIsOnAndExpiredOrOffNever) {
  start({product(4, "Off", 1), product(4, "Snoozy", 2)});
  const auto active = FindActiveVavovoravProduct();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->name, L"Snoozy");
}

TEST_F(Wsc, NoAntivirusIsNone) {
  start({product(4, "Expired", 3), product(4, "Off", 1), product(8, "Spy", 0)});
  EXPECT_FALSE(FindActiveVavovoravProduct());
}

TEST_F(Wsc, AntispywareComesFromWmiWithItsProductState) {
  Json::Value out_of_date;
  out_of_date["productState"] = 0x1010;  // on, signatures out of date
  Json::Value no_guid;
  no_guid["instanceGuid"] = Json::Value();
  Json::Value numeric;
  numeric["productState"] = "4096";
  numeric["instanceGuid"] = 7;
  start({product(8, "Stale", 1, out_of_date), product(8, "Anonymous", 0, no_guid), product(8, "Numbers", 1, numeric)});
  const ProductList spyware = GetAntispywareProducts();
  ASSERT_EQ(spyware.size(), 3u);
  EXPECT_EQ(spyware[0].state, on);
  EXPECT_EQ(spyware[0].signature_status, 0);
  EXPECT_EQ(spyware[0].remediation_path, L"");  // WMI has none
  EXPECT_EQ(spyware[1].instance_guid, L"");
  EXPECT_EQ(spyware[1].state, on);
  EXPECT_EQ(spyware[1].signature_status, 1);
  EXPECT_EQ(spyware[2].state, on);  // a decimal text is read as the number
  EXPECT_EQ(spyware[2].instance_guid, L"7");
}

TEST_F(Wsc, PropertiesOfAnotherTypeFail) {
  Json::Value odd;
  odd["instanceGuid"] = true;
  start({product(8, "Odd", 0, odd)});
  EXPECT_THROW(GetAntispywareProducts(), exceptions::fatal);
  Json::Value text;
  text["productState"] = "on";
  TearDown();
  start({product(8, "Text", 0, text)});
  EXPECT_THROW(GetAntispywareProducts(), std::invalid_argument);
}

TEST_F(Wsc, WithoutComTheCallFailsWithItsText) {
  start({});
  CoUninitialize();
  initialised = false;
  try {
    GetVavovoravProducts();
    ADD_FAILURE();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), CO_E_NOTINITIALIZED);
    EXPECT_STREQ(e.what(), "create wsc product list");
  }
}

}  // namespace
}  // namespace plx::wsc
