#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "offers/product_manager.h"
#include "packages/tests/test_files.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

namespace plx::offering {
namespace {

TEST(ProductManager, AddProductCreatesOnlyTheThreeOfferedProductsAndKeepsAnExistingOne) {
  ProductManager manager;
  for (const std::int32_t id : {0, 2, 5, -1}) {
    EXPECT_FALSE(manager.AddProduct(id)) << id;
    EXPECT_FALSE(manager.GetProduct(id)) << id;
  }
  const std::vector<std::pair<std::int32_t, std::wstring>> offered = {
      {1, L"GoogleChrome"}, {3, L"GoogleToolbar"}, {4, L"Kelvane"}};
  for (const auto& [id, name] : offered) {
    ASSERT_TRUE(manager.AddProduct(id));
    ASSERT_TRUE(manager.GetProduct(id));
    EXPECT_EQ(manager.GetProduct(id)->id(), id);
    EXPECT_EQ(manager.GetProduct(id)->GetName(), name);
  }
  manager.GetProduct(1)->state = 2;
  EXPECT_TRUE(manager.AddProduct(1));
  EXPECT_EQ(manager.GetProduct(1)->state, 2) << "the first product stays";
  EXPECT_EQ(manager.products().size(), 3u);
  EXPECT_EQ(manager.remote_offer()->extra_attribute, -1);
  EXPECT_EQ(manager.tool_path, L"");
}

class OffersIni : public plx::testing::machine_test {
 protected:
  void Write(const std::string& text) {
    ASSERT_TRUE(files::create_directories(L"C:\\S"));
    mervik::test::WriteFileBytes(L"C:\\S\\Offers.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
  }
};

TEST_F(OffersIni, OnlyAnOfferedProductReadsItsReasonsAndResult) {
  ProductManager manager;
  for (const std::int32_t id : {1, 3, 4}) manager.AddProduct(id);
  Write(
      "[GoogleChrome]\r\nOfferType=1\r\nProductChecked=1\r\nProductOffered=0\r\nOfferReasons=3\r\nOfferResult=2\r\n"
      "BrandCode=CHXX\r\n"
      "[GoogleToolbar]\r\nOfferType=3\r\nProductChecked=1\r\nProductOffered=1\r\nTryOffer=1\r\nOfferReasons=0\r\n"
      "OfferResult=1\r\nProductInstallTried=1\r\nInstallReturn=4294967295\r\nAdditionalArguments=--x\r\n"
      "[RemoteOffer]\r\nProductOffered=1\r\nOfferResult=1\r\nUrl=https://o.example/i.exe\r\nProductId=2\r\n"
      "ProductInstallTried=1\r\nInstallReturn=0\r\n");
  EXPECT_TRUE(manager.LoadFromDirectory(L"C:\\S"));

  const auto chrome = manager.GetProduct(1);
  EXPECT_TRUE(chrome->check_ran);
  EXPECT_FALSE(chrome->offered);
  EXPECT_EQ(chrome->reasons, -1);
  EXPECT_EQ(chrome->state, -1);
  EXPECT_EQ(chrome->brand_code, L"CHXX");

  const auto toolbar = manager.GetProduct(3);
  EXPECT_FALSE(toolbar->offered);
  EXPECT_TRUE(toolbar->try_offer);
  EXPECT_EQ(toolbar->reasons, 0);
  EXPECT_EQ(toolbar->state, 1);
  EXPECT_TRUE(toolbar->install_tried);
  EXPECT_EQ(toolbar->install_return, -1) << "an unsigned code reads back into the same 32 bits";
  EXPECT_EQ(toolbar->additional_arguments, L"--x");

  EXPECT_EQ(manager.GetProduct(4)->state, -1) << "a product without a section keeps its values";

  const auto& remote = *manager.remote_offer();
  EXPECT_TRUE(remote.offered);
  EXPECT_EQ(remote.offer_result, 1);
  EXPECT_EQ(remote.url, L"https://o.example/i.exe");
  EXPECT_EQ(remote.product_id, 2);
  EXPECT_FALSE(remote.install_tried) << "the installation of a remote offer is not read back";
}

TEST_F(OffersIni, AForeignSectionIsRefusedAndTheOthersAreStillRead) {
  ProductManager manager;
  manager.AddProduct(1);
  manager.AddProduct(4);
  manager.GetProduct(1)->state = 0;
  Write("[GoogleChrome]\r\nOfferType=4\r\nProductOffered=1\r\nOfferResult=2\r\n"
        "[Kelvane]\r\nOfferType=4\r\nProductOffered=1\r\nOfferResult=2\r\n"
        "[RemoteOffer]\r\nProductOffered=0\r\nUrl=https://o.example/i.exe\r\nOfferResult=1\r\n");
  EXPECT_FALSE(manager.LoadFromDirectory(L"C:\\S"));
  EXPECT_EQ(manager.GetProduct(1)->state, 0);
  EXPECT_FALSE(manager.GetProduct(1)->offered);
  EXPECT_EQ(manager.GetProduct(4)->state, 2);
  EXPECT_EQ(manager.remote_offer()->url, L"") << "no address without the offer";
  EXPECT_EQ(manager.remote_offer()->offer_result, -1);
}

TEST_F(OffersIni, AMissingFileChangesNothing) {
  ProductManager manager;
  manager.AddProduct(1);
  manager.GetProduct(1)->state = 2;
  EXPECT_FALSE(manager.LoadFromDirectory(L"C:\\Missing"));
  EXPECT_EQ(manager.GetProduct(1)->state, 2);
}

TEST_F(OffersIni, WhatIsSavedReadsBackByTheReadRules) {
  ProductManager saved;
  for (const std::int32_t id : {GoogleChrome::kId, GoogleToolbar::kId, Kelvane::kId}) saved.AddProduct(id);
  // Only checked (the tool answered 3): its reasons are written but not read back, as it was not offered.
  Product& checked = *saved.GetProduct(GoogleChrome::kId);
  checked.check_ran = true;
  checked.reasons = 3;
  // A try offer accepted, installed with an exit code that has the top bit set.
  Product& tried = *saved.GetProduct(GoogleToolbar::kId);
  tried.try_offer = true;
  tried.state = 1;
  tried.install_tried = true;
  tried.install_return = static_cast<std::int32_t>(0x80070005u);
  tried.brand_code = L"DRDA";
  tried.additional_arguments = L"/quiet";
  // The remote offer's installation is written, not read back.
  RemoteOffer& remote = *saved.remote_offer();
  remote.offered = true;
  remote.offer_result = 1;
  remote.url = L"https://offers.example/inst.exe";
  remote.install_tried = true;
  remote.install_return = 7;
  remote.product_id = 2;
  ASSERT_TRUE(files::create_directories(L"C:\\S"));
  ASSERT_TRUE(saved.SaveToDirectory(L"C:\\S"));

  ProductManager read;
  for (const std::int32_t id : {GoogleChrome::kId, GoogleToolbar::kId, Kelvane::kId}) read.AddProduct(id);
  ASSERT_TRUE(read.LoadFromDirectory(L"C:\\S"));
  const Product& chrome = *read.GetProduct(GoogleChrome::kId);
  EXPECT_TRUE(chrome.check_ran);
  EXPECT_FALSE(chrome.offered);
  EXPECT_EQ(chrome.reasons, -1);
  EXPECT_EQ(chrome.state, -1);
  const Product& toolbar = *read.GetProduct(GoogleToolbar::kId);
  EXPECT_TRUE(toolbar.try_offer);
  EXPECT_FALSE(toolbar.offered);
  EXPECT_EQ(toolbar.state, 1);
  EXPECT_EQ(static_cast<std::uint32_t>(toolbar.install_return), 0x80070005u);
  EXPECT_EQ(toolbar.brand_code, L"DRDA");
  EXPECT_EQ(toolbar.additional_arguments, L"/quiet");
  EXPECT_FALSE(read.GetProduct(Kelvane::kId)->check_ran);
  EXPECT_TRUE(read.remote_offer()->offered);
  EXPECT_EQ(read.remote_offer()->url, L"https://offers.example/inst.exe");
  EXPECT_EQ(read.remote_offer()->product_id, 2);
  EXPECT_FALSE(read.remote_offer()->install_tried);
  EXPECT_EQ(read.remote_offer()->install_return, -1);
}

}  // namespace
}  // namespace plx::offering

namespace plx::offering {
namespace {

// The browser is present when its "Browser" folder lies below the product's registered program folder; a
// product without one, or another product, is never present.
TEST(Presence, TheBrowserIsFoundByItsFolderBelowTheRegisteredProgramFolder) {
  plx::testing::temp_machine machine;
  Kelvane browser;
  GoogleChrome other;
  EXPECT_FALSE(browser.CheckPresence(false)) << "no program folder recorded";
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"ProgramFolder",
                                   L"C:\\Program Files\\P", REG_SZ));
  ASSERT_TRUE(files::create_directories(L"C:\\Program Files\\P"));
  EXPECT_FALSE(browser.CheckPresence(false)) << "no browser folder";
  ASSERT_TRUE(files::create_directories(L"C:\\Program Files\\P\\Browser"));
  EXPECT_TRUE(browser.CheckPresence(false));
  EXPECT_TRUE(browser.CheckPresence(true));
  EXPECT_FALSE(other.CheckPresence(false));
}

}  // namespace
}  // namespace plx::offering
