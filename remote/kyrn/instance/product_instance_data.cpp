/*
 * Answers questions about one product instance from its JSON document, working out each part on
 * first request and keeping it under the registry's mutex. The document has one of two shapes:
 * modular, with a list of application modules, or plain, with a single coreBranding object whose
 * "policy" node names the policy. IsModular decides between them, and the single-policy getters
 * refuse the modular shape. A policy request passes from GetPolicy to PolicyOf, which asks either
 * the controlling product's instance data or the branding data provider.
 */
#include "remote/kyrn/instance/product_instance_data.h"

#include <mutex>

#include "framework/strings/conversions.h"
#include "products/identity/brands.h"
#include "remote/kyrn/branding/branding_lib.h"
#include "remote/kyrn/json_members.h"
#include "remote/kyrn/instance/product_instance.h"
#include "remote/kyrn/suite/suite_support.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

ProductInstanceDataImpl::ProductInstanceDataImpl(IObjectInstances& instances, Json::Value document,
                                                 ProductInstanceType type, std::wstring product_id)
    : ProductInstanceDataBase(std::move(product_id)),
      ObjectBase(instances, "kyrn_pidta", "5E81C2A9"),
      document_(std::move(document)),
      type_(type) {}

// Shared by the four identity getters, which differ in slot, member and messages. Only a found
// text is stored in the slot; a missing one is logged and thrown on every call.
std::wstring ProductInstanceDataImpl::IdentityText(Identity& slot, const char* member, const char* missing,
                                                   const char* failed, bool schema) {
  try {
    const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
    if (slot.value) return *slot.value;
    std::string text = schema ? JsonString(document_, {"pi_data", "metaData", "Schema", member})
                              : JsonString(document_, {"pi_data", "metaData", member});
    // Accepts the lower-case spelling "schema" as well, but only when "Schema" yields no text, so
    // "Schema" wins if both are present.
    if (schema && text.empty()) text = JsonString(document_, {"pi_data", "metaData", "schema", member});
    if (text.empty()) throw exceptions::KyrnError(1168, missing);
    slot.value = strings::to_wide_utf8(text);
    return *slot.value;
  } catch (const std::exception& e) {
    LogException(log::error, __LINE__, e, failed);
    throw;
  }
}

std::wstring ProductInstanceDataImpl::GetSchemaCategory() {
  return IdentityText(schema_category_, "category", "Failed to get schema category from product instance data",
                      "GetSchemaCategory failed", true);
}

std::wstring ProductInstanceDataImpl::GetSchemaVersion() {
  return IdentityText(schema_version_, "version", "Failed to get schema version from product instance data",
                      "GetSchemaVersion failed", true);
}

std::wstring ProductInstanceDataImpl::GetTemplateCategory() {
  return IdentityText(template_category_, "category", "Failed to get template category from product instance data",
                      "GetTemplateCategory failed", false);
}

std::wstring ProductInstanceDataImpl::GetTemplateVersion() {
  return IdentityText(template_version_, "version", "Failed to get template version from product instance data",
                      "GetTemplateVersion failed", false);
}

bool ProductInstanceDataImpl::IsModular() {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  if (!modular_) {
    const Json::Value* data = JsonMember(document_, {"pi_data", "data"});
    // Presence alone decides: an applicationModules member that is not an array still makes the
    // document modular, and GetAppModules then returns an empty list.
    modular_ = data && data->isObject() && data->isMember("applicationModules");
  }
  return *modular_;
}

const AppModules& ProductInstanceDataImpl::GetAppModules() {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  if (modules_built_) return modules_;
  AppModules modules;
  // Locks the mutex a second time on this thread, which works only because it is recursive.
  if (IsModular()) {
    const Json::Value* list = JsonMember(document_, {"pi_data", "data", "applicationModules"});
    if (list->isArray()) {
      for (const Json::Value& module : *list) {
        modules.push_back(std::make_shared<LagAppModule>(Instances(), product_id_, module, type_));
      }
    }
  } else {
    // A plain document is presented as exactly one module, so callers can walk the list without
    // asking for the shape.
    modules.push_back(std::make_shared<NonLagAppModule>(Instances(), product_id_));
  }
  modules_ = std::move(modules);
  modules_built_ = true;
  return modules_;
}

std::wstring ProductInstanceDataImpl::GetPolicyFilePath() {
  if (IsModular()) throw exceptions::KyrnError(50, "Modular data do not have single policy.def");
  // GetCoreBranding returns a copy, and the iterator below points into it, so the copy needs a
  // name that lives to the end of the method.
  const CoreBrandingNodes nodes = GetCoreBranding();
  const auto policy = nodes.find(L"policy");
  // A missing policy node gives an empty path here, while GetPolicy throws 1168 for the same
  // document.
  if (policy == nodes.end()) return {};
  return policy->second->GetFileLocation().value_or(std::wstring());
}

CoreBrandingNodes ProductInstanceDataImpl::GetCoreBranding() {
  {
    const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
    // Emptiness marks the nodes as not built, so an empty coreBranding object is walked again on
    // each call.
    if (!nodes_.empty()) return nodes_;
  }
  const Json::Value* core = JsonMember(document_, {"pi_data", "data", "coreBranding"});
  if (!core) {
    Log(log::error, __LINE__, "Invalid Pi Data");
    Log(log::error, __LINE__, "Pi Data: {}", lumic::ToJsonText(document_, true));
    throw exceptions::KyrnError(1168, "Failed to get coreBranding node");
  }
  if (!core->isObject()) throw exceptions::KyrnError(1168, "Failed to get coreBranding members");
  // Built without the lock, so two threads may both get here. Each returns its own map and the
  // later one stays stored; the document does not change, so both maps have the same names.
  CoreBrandingNodes nodes;
  for (const std::string& name : core->getMemberNames()) {
    const Json::Value* value = core->find(name.data(), name.data() + name.size());
    if (!value) {
      Log(log::error, __LINE__, "Failed to get core branding node for member: {}", name);
      continue;
    }
    nodes[strings::to_wide_utf8(name)] = std::make_shared<CoreBrandingNodeImpl>(Instances(), *value, type_, product_id_);
  }
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  nodes_ = nodes;
  return nodes;
}

std::shared_ptr<ini::ini_file> ProductInstanceDataImpl::GetPolicy() {
  // Stands outside the try block, so the refusal is not logged as a failure. It also comes first:
  // a modular document is refused even when another product controls this one.
  if (IsModular()) throw exceptions::KyrnError(50, "Modular data do not have single policy.def");
  try {
    return PolicyOf();
  } catch (const std::exception& e) {
    LogException(log::error, __LINE__, e, "GetPolicy failed");
    throw;
  }
}

std::shared_ptr<ini::ini_file> ProductInstanceDataImpl::PolicyOf() {
  IBrandingLib& lib = Instances().GetBrandingLib();
  ISuiteSupport& suite = Instances().GetSuiteSupport();
  // A controlled product takes its own policy from the product controlling it.
  if (suite.GetSuiteMode() == SuiteMode::Controlled &&
      (product_id_ == lib.GetModuleProductId() || product_id_ == lib.GetThisProductId())) {
    // Only the module's own product and this product are redirected; data held for another product
    // id keep using their own node. The controlling product's GetPolicy applies its own checks,
    // including the one for modular data.
    const std::wstring controlling = branding::MakeProductId(lib.GetBrand(), suite.GetControlledBy());
    return Instances().GetProductInstance().GetProductInstanceData(controlling, false, false)->GetPolicy();
  }
  const CoreBrandingNodes nodes = GetCoreBranding();
  const auto policy = nodes.find(L"policy");
  if (policy == nodes.end()) throw exceptions::KyrnError(1168, "Policy Node Missing");
  return Instances().GetBrandingDataProvider().GetPolicyData(policy->second, type_, product_id_);
}

}  // namespace plx::kyrn
