// The offers of one setup run: the partner products the setup may install beside its own (by product id: 1
// the browser "GoogleChrome", 3 the add-on "GoogleToolbar", 4 the maker's browser "Kelvane"), the record of
// an offer chosen remotely, and where the offer tool is. What a product's offer came to is kept between runs
// in "Offers.ini" of the setup folder (docs/formats/offers-ini.md), which LoadFromDirectory reads back.
// Besides, the offers context: a value that the offer step of the GUI compares with the one the run flow
// passes, so that the step goes on only for the manager it was meant for.
//
// Threading: no lock. Filled on the run's main thread before the GUI starts, then used by the GUI thread and
// the run's thread in turn (the wizard keeps those uses apart).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/ini/ini_section.h"

namespace plx::offering {

// The keys of one section, compared as the INI library compares them.
using OfferSection = ini::ini_section::key_map;

class Product {
 public:
  explicit Product(std::int32_t id) : id_(id) {}
  virtual ~Product() = default;
  Product(const Product&) = delete;
  Product& operator=(const Product&) = delete;

  // The name of the product's "Offers.ini" section and of its config.def offer subsection.
  virtual const wchar_t* GetName() const = 0;
  std::int32_t id() const { return id_; }

  // The product's section of "Offers.ini" ("OfferType" must name this product): false, changing nothing,
  // for another product's section.
  bool LoadFromMap(const OfferSection& values);
  // The section that LoadFromMap reads back.
  OfferSection SaveToMap() const;
  // Whether the product is present on the machine; `flag` is passed on by the callers and unused here.
  virtual bool CheckPresence(bool flag) const;

  std::int32_t installing_text_id = 0;
  std::int32_t failed_text_id = 0;
  std::int32_t extra_attribute = -1;
  std::wstring brand_code;
  std::wstring additional_arguments;
  bool check_ran = false;  // "ProductChecked"
  std::int32_t reasons = -1;
  bool offered = false;
  bool try_offer = false;  // never together with `offered`
  bool install_tried = false;  // "ProductInstallTried"
  std::int32_t install_return = -1;  // "InstallReturn"
  std::int32_t state = -1;  // "OfferResult": 0 declined, above 0 accepted (2: also as the default browser)

 private:
  std::int32_t id_;
};

class GoogleChrome final : public Product {
 public:
  static constexpr std::int32_t kId = 1;
  GoogleChrome() : Product(kId) {}
  const wchar_t* GetName() const override { return L"GoogleChrome"; }
};

class GoogleToolbar final : public Product {
 public:
  static constexpr std::int32_t kId = 3;
  GoogleToolbar() : Product(kId) {}
  const wchar_t* GetName() const override { return L"GoogleToolbar"; }
};

class Kelvane final : public Product {
 public:
  static constexpr std::int32_t kId = 4;
  Kelvane() : Product(kId) {}
  const wchar_t* GetName() const override { return L"Kelvane"; }
  // Its "Browser" folder below the product's registered program folder.
  bool CheckPresence(bool flag) const override;
};

// An offer whose content and installer the in-product messaging server chose.
class RemoteOffer {
 public:
  // Section "RemoteOffer" of "Offers.ini"; always true.
  bool LoadFromMap(const OfferSection& values);
  // The section written for it (the installation's keys are written but not read back).
  OfferSection SaveToMap() const;

  std::int32_t extra_attribute = -1;
  bool offered = false;
  std::int32_t offer_result = -1;
  bool install_tried = false;
  std::int32_t install_return = -1;
  std::wstring url;
  std::wstring installer_path;
  std::wstring installer_arguments;
  std::int32_t product_id = -1;
};

class ProductManager {
 public:
  ProductManager() = default;
  ProductManager(const ProductManager&) = delete;
  ProductManager& operator=(const ProductManager&) = delete;

  std::uint32_t GetOffersContext() const { return offers_context_; }

  // Creates the product of `id` unless it exists (an existing one keeps its values): true for 1, 3 and 4,
  // false for every other id.
  bool AddProduct(std::int32_t id);
  // Empty for an id without a product.
  std::shared_ptr<Product> GetProduct(std::int32_t id) const;
  const std::map<std::int32_t, std::shared_ptr<Product>>& products() const { return products_; }
  const std::shared_ptr<RemoteOffer>& remote_offer() const { return remote_offer_; }

  // Reads "Offers.ini" in `folder` into the existing products and the remote offer. False, changing nothing,
  // when the file cannot be read; false too when a product's section belongs to another product (that
  // product keeps its values, the others are read).
  bool LoadFromDirectory(const std::wstring& folder);
  // Writes a new "Offers.ini" in `folder`: one section per product and "RemoteOffer". False when it cannot
  // be written.
  bool SaveToDirectory(const std::wstring& folder) const;

  std::wstring tool_path;

 private:
  std::uint32_t offers_context_ = 0;
  std::map<std::int32_t, std::shared_ptr<Product>> products_;
  std::shared_ptr<RemoteOffer> remote_offer_ = std::make_shared<RemoteOffer>();
};

}  // namespace plx::offering
