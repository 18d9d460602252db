// Who this product is to the Kyrn objects (IBrandingLib: the product id under which its instance is kept,
// its module id and brand) and the reader of a core branding node's policy document (IBrandingDataProvider),
// which downloads this product's own application policy again once when it cannot be read.
//
// Threading: both objects are stateless; any thread. The identity record never changes once built.
#pragma once

#include <memory>
#include <string>

#include "base/ini/ini_file.h"
#include "products/identity/this_product.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class ICoreBrandingNode;

class IBrandingLib {
 public:
  virtual ~IBrandingLib() = default;
  virtual std::wstring GetThisProductId() = 0;
  virtual std::wstring GetModuleId() = 0;
  // The product id with its text after the first "-" replaced by the module id, when there is one;
  // KyrnError 13 "Invalid product id" for an id without "-".
  virtual std::wstring GetModuleProductId() = 0;
  virtual branding::Brand GetBrand() = 0;
  // The id of this product's stored instance: its own id for the suite product, else the module's.
  virtual std::wstring GetProductId() = 0;
};

class BrandingLibImpl final : public ObjectBase<IBrandingLib> {
 public:
  // `identity` null: the running product's record.
  BrandingLibImpl(IObjectInstances& instances, const branding::ThisProductInfo* identity)
      : ObjectBase(instances, "kyrn_blib", "5E81C2A0"), identity_(identity) {}
  std::wstring GetThisProductId() override { return Identity().product_id; }
  std::wstring GetModuleId() override { return Identity().module_id; }
  std::wstring GetModuleProductId() override;
  branding::Brand GetBrand() override { return Identity().brand; }
  std::wstring GetProductId() override;

 private:
  const branding::ThisProductInfo& Identity() const {
    return identity_ ? *identity_ : branding::GetThisProduct();
  }
  const branding::ThisProductInfo* identity_;
};

class IBrandingDataProvider {
 public:
  virtual ~IBrandingDataProvider() = default;
  // The node's policy file with its signature checked. `kind` and `product_id` are those of the instance
  // data owning the node: only this product's application policy is downloaded again after a failed read.
  virtual std::shared_ptr<ini::ini_file> GetPolicyData(const std::shared_ptr<ICoreBrandingNode>& node,
                                                       ProductInstanceType kind, const std::wstring& product_id) = 0;
};

class BrandingDataProviderImpl final : public ObjectBase<IBrandingDataProvider> {
 public:
  explicit BrandingDataProviderImpl(IObjectInstances& instances)
      : ObjectBase(instances, "kyrn_bdp", "5E81C2A1") {}
  std::shared_ptr<ini::ini_file> GetPolicyData(const std::shared_ptr<ICoreBrandingNode>& node,
                                               ProductInstanceType kind, const std::wstring& product_id) override;
};

}  // namespace plx::kyrn
