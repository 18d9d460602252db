// Whether a product of a brand is installed, for the Kyrn objects: the framework's cached product-installed
// query (answers kept for 60000 ms), asked for a product in a suite or standalone.
//
// Threading: any thread; the cached query serialises on its own process-wide lock.
#pragma once

#include <memory>

#include "products/detection/product_installed.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class IProductInstalled {
 public:
  virtual ~IProductInstalled() = default;
  virtual bool IsInstalled(branding::Brand brand, branding::Product product) = 0;
  // Forgets the cached answers.
  virtual void ClearCache() = 0;
};

class ProductInstalledImpl final : public ObjectBase<IProductInstalled> {
 public:
  // `factory`: the product-installed factory (tests give their own).
  ProductInstalledImpl(IObjectInstances& instances, const framework::product_installed::factory& factory);
  bool IsInstalled(branding::Brand brand, branding::Product product) override;
  void ClearCache() override;

 private:
  std::unique_ptr<framework::product_installed::installed_with_cache_intf> query_;
};

}  // namespace plx::kyrn
