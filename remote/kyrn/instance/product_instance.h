// The product instance as the Kyrn objects below it see it: which instance data answers for a product id.
// The object itself joins the registry later; until then its slot raises KyrnError 4317 and tests put a
// double there.
//
// Threading: any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "products/identity/brands.h"

namespace plx::kyrn {

class IProductInstanceDataInternal;

class IProductInstance {
 public:
  virtual ~IProductInstance() = default;
  virtual std::shared_ptr<IProductInstanceDataInternal> GetProductInstanceData(branding::Product product,
                                                                               bool installer_only,
                                                                               bool require_application_instance) = 0;
  virtual std::shared_ptr<IProductInstanceDataInternal> GetProductInstanceData(const std::wstring& product_id,
                                                                               bool installer_only,
                                                                               bool require_application_instance) = 0;
  virtual std::shared_ptr<IProductInstanceDataInternal> GetThisProductInstanceData(
      bool installer_only, bool require_application_instance) = 0;
  virtual void ApplyProductInstance(const std::string& signed_instance) = 0;
  virtual void SetChangeEventKeys(const std::vector<std::string>& keys) = 0;
  virtual void RefreshProductInstance() = 0;
  virtual void Initialize() = 0;
  virtual void UpdateCobrandingGuiResources() = 0;
};

}  // namespace plx::kyrn
