// The offers of one setup run: the partner products the setup may install beside its own (by product id: 1
// the browser "GoogleChrome", 3 the add-on "GoogleToolbar", 4 the maker's browser "Kelvane"), the record of
// an offer chosen remotely, and where the offer tool is. What the offers came to is kept between runs in
// "Offers.ini" of the setup folder (docs/formats/offers-ini.md).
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

#include "offers/products/google_chrome.h"
#include "offers/products/google_toolbar.h"
#include "offers/products/kelvane.h"
#include "offers/products/product.h"

namespace plx::offering {

// An offer whose content and installer the in-product messaging server chose.
class RemoteOffer {
 public:
  explicit RemoteOffer(ProductManager* owner = nullptr) : owner_(owner) {}
  ProductManager* owner() const { return owner_; }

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

 private:
  ProductManager* owner_;
};

class ProductManager {
 public:
  ProductManager() = default;
  ProductManager(const ProductManager&) = delete;
  ProductManager& operator=(const ProductManager&) = delete;

  std::uint32_t GetOffersContext() const { return offers_context_; }

  // Creates the product of `id` unless it exists (an existing one keeps its values): true for 1, 3 and 4,
  // false for every other id.
  bool CreateProduct(std::int32_t id);
  // Empty for an id without a product.
  std::shared_ptr<Product> GetProduct(std::int32_t id) const;
  const std::map<std::int32_t, std::shared_ptr<Product>>& products() const { return products_; }
  const std::shared_ptr<RemoteOffer>& remote_offer() const { return remote_offer_; }

  // Reads the "Offers.ini" at `path` into the existing products and the remote offer. False, changing
  // nothing, when the file cannot be read; false too when a product's section belongs to another product
  // (that product keeps its values, the others are read).
  bool Load(const std::wstring& path);
  bool LoadFromDirectory(const std::wstring& folder);
  // Writes a new "Offers.ini": one section per product and "RemoteOffer". False when it cannot be written.
  bool Save(const std::wstring& path) const;
  bool SaveToDirectory(const std::wstring& folder) const;

  std::wstring tool_path;

 private:
  std::uint32_t offers_context_ = 0;
  std::map<std::int32_t, std::shared_ptr<Product>> products_;
  std::shared_ptr<RemoteOffer> remote_offer_ = std::make_shared<RemoteOffer>(this);
};

}  // namespace plx::offering
