#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/ini/ini_file.h"
#include "offers/product_manager.h"
#include "packages/tests/test_files.h"
#include "tests/support/machine_fixture.h"

namespace plx::offering {
namespace {

TEST(ProductManager, CreateProductCreatesOnlyTheThreeOfferedProductsAndKeepsAnExistingOne) {
  ProductManager manager;
  for (const std::int32_t id : {0, 2, 5, -1}) {
    EXPECT_FALSE(manager.CreateProduct(id)) << id;
    EXPECT_FALSE(manager.GetProduct(id)) << id;
  }
  const std::vector<std::pair<std::int32_t, std::wstring>> offered = {
      {1, L"GoogleChrome"}, {3, L"GoogleToolbar"}, {4, L"Kelvane"}};
  for (const auto& [id, name] : offered) {
    ASSERT_TRUE(manager.CreateProduct(id));
    ASSERT_TRUE(manager.GetProduct(id));
    EXPECT_EQ(manager.GetProduct(id)->id(), id);
    EXPECT_EQ(manager.GetProduct(id)->GetName(), name);
  }
  manager.GetProduct(1)->state = 2;
  EXPECT_TRUE(manager.CreateProduct(1));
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
  for (const std::int32_t id : {1, 3, 4}) manager.CreateProduct(id);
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
  manager.CreateProduct(1);
  manager.CreateProduct(4);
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

TEST_F(OffersIni, SaveByPathWritesTheEffectiveCodeAndNoEmptyArguments) {
  ProductManager manager;
  manager.CreateProduct(Kelvane::kId);
  ASSERT_TRUE(files::create_directories(L"C:\\S"));
  ASSERT_TRUE(manager.Save(L"C:\\S\\elsewhere.ini"));
  ini::ini_file file;
  ASSERT_TRUE(file.load(L"C:\\S\\elsewhere.ini"));
  const ini::ini_section& section = file.find_section(L"Kelvane");
  EXPECT_EQ(section.get_string(L"BrandCode", L""), L"417");
  EXPECT_FALSE(section.keys().contains(L"AdditionalArguments"));
  EXPECT_FALSE(section.keys().contains(L"TryOffer"));
  EXPECT_EQ(section.get_string(L"OfferResult", L""), L"-1");
  manager.GetProduct(Kelvane::kId)->state = 2;
  EXPECT_TRUE(manager.Load(L"C:\\S\\elsewhere.ini"));
  EXPECT_EQ(manager.GetProduct(Kelvane::kId)->state, -1) << "not offered: its result is not read";
}

TEST_F(OffersIni, AMissingFileChangesNothing) {
  ProductManager manager;
  manager.CreateProduct(1);
  manager.GetProduct(1)->state = 2;
  EXPECT_FALSE(manager.LoadFromDirectory(L"C:\\Missing"));
  EXPECT_EQ(manager.GetProduct(1)->state, 2);
}

TEST_F(OffersIni, WhatIsSavedReadsBackByTheReadRules) {
  ProductManager saved;
  for (const std::int32_t id : {GoogleChrome::kId, GoogleToolbar::kId, Kelvane::kId}) saved.CreateProduct(id);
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
  for (const std::int32_t id : {GoogleChrome::kId, GoogleToolbar::kId, Kelvane::kId}) read.CreateProduct(id);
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
  EXPECT_EQ(read.GetProduct(Kelvane::kId)->brand_code, L"417") << "the default code comes back as explicit";
  EXPECT_TRUE(read.remote_offer()->offered);
  EXPECT_EQ(read.remote_offer()->url, L"https://offers.example/inst.exe");
  EXPECT_EQ(read.remote_offer()->product_id, 2);
  EXPECT_FALSE(read.remote_offer()->install_tried);
  EXPECT_EQ(read.remote_offer()->install_return, -1);
}

}  // namespace
}  // namespace plx::offering
