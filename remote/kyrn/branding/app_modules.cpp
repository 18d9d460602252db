#include "remote/kyrn/branding/app_modules.h"

#include "framework/strings/conversions.h"
#include "products/identity/brands.h"
#include "remote/kyrn/branding/branding_lib.h"
#include "remote/kyrn/branding/core_branding_node.h"
#include "remote/kyrn/json_members.h"
#include "remote/kyrn/instance/product_instance.h"
#include "remote/kyrn/instance/product_instance_data.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

LagAppModule::LagAppModule(IObjectInstances& instances, std::wstring product_id, const Json::Value& module,
                           ProductInstanceType type)
    : ObjectBase(instances, "kyrn_lam", "5E81C2A7"), product_id_(std::move(product_id)), type_(type) {
  const Json::Value* node = JsonMember(module, {"data", "coreBranding", "policy"});
  policy_ = std::make_shared<CoreBrandingNodeImpl>(instances, node ? *node : Json::Value(), type_, product_id_);
  category_ = strings::to_wide_utf8(JsonString(module, {"category"}));
  manifest_ = strings::to_wide_utf8(JsonString(module, {"manifest"}));
}

std::shared_ptr<ini::ini_file> LagAppModule::GetPolicy() {
  return Instances().GetBrandingDataProvider().GetPolicyData(policy_, type_, product_id_);
}

std::wstring LagAppModule::GetPolicyFilePath() { return policy_->GetFileLocation().value_or(std::wstring()); }

DownloadOutcome LagAppModule::DownloadPolicy() { return Instances().GetDownloadService().Download(L"policy", policy_); }

NonLagAppModule::NonLagAppModule(IObjectInstances& instances, std::wstring product_id)
    : ObjectBase(instances, "kyrn_nlam", "5E81C2A8"),
      product_id_(std::move(product_id)),
      product_word_(branding::SplitProductId(product_id_).second) {}

std::shared_ptr<ini::ini_file> NonLagAppModule::GetPolicy() {
  return Instances().GetProductInstance().GetProductInstanceData(product_id_, false, false)->GetPolicy();
}

std::wstring NonLagAppModule::GetPolicyFilePath() {
  const auto data = Instances().GetProductInstance().GetProductInstanceData(product_id_, false, false);
  return data->GetPolicyFilePath();
}

}  // namespace plx::kyrn
