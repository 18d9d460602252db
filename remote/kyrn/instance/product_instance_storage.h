// The store of a product's instance document, per product id. The installer storage reads the signed
// "brandcfg.js" of the product's install branding data folder as {"pi_data": verified payload} and never
// writes; the application storage keeps the whole document in "brandcfg.stg" of the product branding data
// folder as locally encrypted tab-indented JSON. Readers get an instance-data view, cached until the
// file's last write time changes; a missing or unusable file reads as a view over a null document.
//
// Threading: any thread. The cache is looked up and stored under the registry's recursive mutex; reading,
// verifying and decrypting run outside it, so the entry stored last remains.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <json/json.h>

#include "remote/kyrn/instance/product_instance_data.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class IProductInstanceStorage {
 public:
  virtual ~IProductInstanceStorage() = default;
  // Never null and never throws for a file that cannot be read.
  virtual std::shared_ptr<IProductInstanceDataInternal> Get(const std::wstring& product_id) = 0;
  // Get of this product's instance id (IBrandingLib::GetProductId).
  virtual std::shared_ptr<IProductInstanceDataInternal> GetThis() = 0;
  // Writes the document, or deletes the file for a null one; nothing in the installer storage. Failures
  // propagate.
  virtual void Save(const Json::Value& document, const std::wstring& product_id) = 0;
  virtual void SaveThis(const Json::Value& document) = 0;
};

class ProductInstanceStorage final : public ObjectBase<IProductInstanceStorage> {
 public:
  ProductInstanceStorage(IObjectInstances& instances, ProductInstanceType kind);
  std::shared_ptr<IProductInstanceDataInternal> Get(const std::wstring& product_id) override;
  std::shared_ptr<IProductInstanceDataInternal> GetThis() override;
  void Save(const Json::Value& document, const std::wstring& product_id) override;
  void SaveThis(const Json::Value& document) override;

 private:
  struct Entry {
    std::uint64_t time = 0;
    std::shared_ptr<IProductInstanceDataInternal> data;
  };
  std::wstring FilePath(const std::wstring& product_id);
  std::shared_ptr<IProductInstanceDataInternal> Empty(const std::wstring& product_id);

  std::unordered_map<std::wstring, Entry> cache_;
  ProductInstanceType kind_;
};

}  // namespace plx::kyrn
