// Suite support over the event bus: this product publishes its suite mode ("app.kyrn.suite_mode_provider")
// and, unless controlled, its own instance ("public.kyrn.get_product_instance_<code>"); a controlled product
// fetches its controlling product's instance through a cached request per product; a controlling product
// announces its instance changes ("public.kyrn.product_instance_changed"). The suite mode is itself read
// back through the bus, so every product of the machine sees the same answer.
//
// Threading: any thread. The providers and the request map are guarded by the registry's recursive mutex;
// requests are sent outside it.
#pragma once

#include <map>
#include <memory>

#include "remote/kyrn/adapters/cached_json_request.h"
#include "remote/kyrn/registry/object_base.h"
#include "remote/kyrn/suite/json_request_provider.h"
#include "remote/kyrn/suite/suite_support.h"

namespace plx::kyrn {

// What a suite-mode reply says: a mode that is no integer from 0 to 2 is Standalone, a "controlled_by" that is
// no 32-bit unsigned integer is unknown (6).
SuiteMode SuiteModeOf(const Json::Value& reply);
branding::Product ControlledByOf(const Json::Value& reply);

class SuiteSupportImpl final : public ObjectBase<ISuiteSupport> {
 public:
  explicit SuiteSupportImpl(IObjectInstances& instances);
  ~SuiteSupportImpl() override;

  void InitSuiteMode(SuiteMode mode, branding::Product controlled_by) override;
  SuiteMode GetSuiteMode() override;
  branding::Product GetControlledBy() override;
  void NotifyProductInstanceChanged(const Json::Value& instance) override;
  Json::Value GetProductInstanceFromMainProduct() override;

 private:
  branding::Product ThisProduct();

  std::unique_ptr<JsonRequestProvider> suite_mode_provider_;
  adapters::CachedJsonRequest suite_mode_request_;
  std::unique_ptr<JsonRequestProvider> instance_provider_;
  std::map<branding::Product, std::shared_ptr<adapters::CachedJsonRequest>> instance_requests_;
};

}  // namespace plx::kyrn
