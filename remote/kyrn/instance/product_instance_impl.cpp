#include "remote/kyrn/instance/product_instance_impl.h"

#include <cwctype>
#include <mutex>
#include <set>

#include "framework/settings/src/property/settings.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "remote/kyrn/branding/download_service.h"
#include "remote/kyrn/instance/generated_instance_data.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

namespace {

constexpr const wchar_t* k_suite_id = L"dorad-suite";
constexpr const char* k_instance_changed_path = "public.kyrn.product_instance_changed";
constexpr const char* k_change_path = "app.product_instance.change";

bool HasJson(const std::shared_ptr<IProductInstanceDataInternal>& data) {
  return data && !data->GetInstanceJson().isNull();
}

}  // namespace

ProductInstanceImpl::ProductInstanceImpl(IObjectInstances& instances)
    : ObjectBase(instances, "kyrn_pi", "5E81C2B3"), cobranding_(instances) {}

ProductInstanceImpl::~ProductInstanceImpl() {
  CancelPolicyUpdate();
  instance_changed_registration_.reset();
}

std::shared_ptr<IProductInstanceDataInternal> ProductInstanceImpl::GetProductInstanceData(
    branding::Product product, bool installer_only, bool require_application_instance) {
  const std::wstring id = branding::MakeProductId(Instances().GetBrandingLib().GetBrand(), product);
  return GetProductInstanceData(id, installer_only, require_application_instance);
}

std::shared_ptr<IProductInstanceDataInternal> ProductInstanceImpl::GetProductInstanceData(
    const std::wstring& product_id, bool installer_only, bool require_application_instance) {
  IObjectInstances& instances = Instances();
  // Ids are compared without regard to case ("DORAD-SUITE" is the suite); the codes parse in lower case.
  std::wstring lower = product_id;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  const auto [product, brand] = branding::ParseProductId(lower);
  if (brand == branding::Brand::dorad) {
    if (!instances.GetLumic().IsProductInstalled(product_id)) {
      throw exceptions::KyrnError(plx::exceptions::error_formatted, 1168, L"Product {} is not installed", product_id);
    }
  } else if (!instances.GetProductInstalled().IsInstalled(brand, product)) {
    throw exceptions::KyrnError(plx::exceptions::error_formatted, 1168, L"Product {} is not installed", product_id);
  }
  if (!installer_only) {
    std::shared_ptr<IProductInstanceDataInternal> application;
    {
      const std::lock_guard lock(instances.GetMutex());
      application = instances.GetProductInstanceStorage().Get(product_id);
    }
    if (HasJson(application)) {
      Log(log::info, __LINE__, "Using application product instance");
      return application;
    }
    if (require_application_instance) {
      throw exceptions::KyrnError(plx::exceptions::error_formatted, 1168,
                                  L"No application product instance available for {}", product_id);
    }
  }
  if (platform::iequals(product_id, k_suite_id)) {
    Log(log::info, __LINE__, "Using generated product instance");
    return std::make_shared<GeneratedModularProductInstanceDataImpl>(instances, product_id);
  }
  std::shared_ptr<IProductInstanceDataInternal> installer =
      instances.GetInstallerProductInstanceStorage().Get(product_id);
  if (!HasJson(installer)) throw exceptions::KyrnError(1168, "No Product instance available");
  Log(log::info, __LINE__, "Using installer product instance");
  return installer;
}

std::shared_ptr<IProductInstanceDataInternal> ProductInstanceImpl::GetThisProductInstanceData(
    bool installer_only, bool require_application_instance) {
  IObjectInstances& instances = Instances();
  ISuiteSupport& suite = instances.GetSuiteSupport();
  if (suite.GetSuiteMode() != SuiteMode::Controlled) {
    return GetProductInstanceData(instances.GetBrandingLib().GetProductId(), installer_only,
                                  require_application_instance);
  }
  if (instances.GetInternalSettings().IsSuite()) {
    throw exceptions::KyrnError(4317, "A module of a modular application cannot take its policy from here");
  }
  const branding::Product controller = suite.GetControlledBy();
  try {
    return GetProductInstanceData(controller, installer_only, require_application_instance);
  } catch (const plx::exceptions::detail::base&) {
    // Not installed here, or nothing stored: the controlling product answers over the bus.
    const std::wstring id = branding::MakeProductId(instances.GetBrandingLib().GetBrand(), controller);
    return std::make_shared<ProductInstanceDataImpl>(instances, suite.GetProductInstanceFromMainProduct(),
                                                     ProductInstanceType::Installer, id);
  }
}

void ProductInstanceImpl::ApplyProductInstance(const std::string& signed_instance) {
  IObjectInstances& instances = Instances();
  if (instances.GetSuiteSupport().GetSuiteMode() == SuiteMode::Controlled) {
    throw plx::exceptions::error(50, "ApplyProductInstance called in controlled product");
  }
  const std::lock_guard lock(instances.GetMutex());
  const Json::Value payload = instances.GetBrandingDataVerifier().VerifyJws(signed_instance).Get();
  IProductInstanceStorage& storage = instances.GetProductInstanceStorage();
  const std::shared_ptr<IProductInstanceDataInternal> old = storage.GetThis();
  instances.GetFileCacheManager().Clear();
  Json::Value document(Json::objectValue);
  document["pi_data"] = payload;
  document["pi_version"] = strings::ToUtf8(instances.GetBrandingProductInfo().GetVersionText(VersionTextFormat::Full));
  storage.SaveThis(document);
  try {
    ProcessProductInstance(storage.GetThis());
  } catch (const std::exception& e) {
    LogException(log::error, __LINE__, e, "ProcessProductInstance during ApplyProductInstance failed");
    throw;
  }
  instances.GetSuiteSupport().NotifyProductInstanceChanged(payload);
  BroadcastPiChangedEvent(payload);
  if (policy_changed_.exchange(false)) {
    RemoveObsoleteModuleFiles(old);
    BroadcastPolicyChanged();
  }
  UpdateCobrandingGuiResources();
}

void ProductInstanceImpl::SetChangeEventKeys(const std::vector<std::string>& keys) {
  const std::lock_guard lock(Instances().GetMutex());
  change_event_keys_ = keys;
}

void ProductInstanceImpl::ProcessProductInstance(const std::shared_ptr<IProductInstanceDataInternal>& data) {
  IObjectInstances& instances = Instances();
  const std::lock_guard lock(instances.GetMutex());
  policy_changed_.exchange(false);
  if (!data) return;
  if (data->IsModular()) {
    for (const std::shared_ptr<ILagAppModule>& module : data->GetAppModules()) {
      const auto internal = std::dynamic_pointer_cast<ILagAppModuleInternal>(module);
      if (!internal) {
        Log(log::error, __LINE__, "app module is empty");
        continue;
      }
      try {
        // Only a policy file actually written is a policy established.
        if (internal->DownloadPolicy() == DownloadOutcome::Written) policy_changed_.exchange(true);
      } catch (const plx::exceptions::detail::base& e) {
        LogException(log::error, __LINE__, e, "Failed to download policy");
      }
    }
    return;
  }
  const CoreBrandingNodes nodes = data->GetCoreBranding();
  const auto policy = nodes.find(L"policy");
  if (policy == nodes.end()) return;
  Log(log::info, __LINE__, "processing policy node");
  const DownloadOutcome outcome = instances.GetDownloadService().Download(L"policy", policy->second);
  if (PolicyResult()) {
    CancelPolicyUpdate();
    ResetPolicyResult();
    if (outcome == DownloadOutcome::Written) policy_changed_.exchange(true);
  } else {
    SchedulePolicyUpdate();
  }
}

void ProductInstanceImpl::BroadcastPiChangedEvent(const Json::Value& json) {
  try {
    std::vector<std::string> keys;
    {
      const std::lock_guard lock(Instances().GetMutex());
      keys = change_event_keys_;
    }
    Json::Value event(Json::objectValue);
    if (json.isObject()) {
      for (const std::string& key : keys) {
        if (const Json::Value* value = json.find(key.data(), key.data() + key.size())) event[key] = *value;
      }
    }
    if (event.empty()) return;
    Instances().GetEventRouting().SendJsonEvent(k_change_path, event, {});
  } catch (const std::exception& e) {
    LogException(log::error, __LINE__, e, "BroadcastPiChangedEvent failed");
  }
}

void ProductInstanceImpl::RefreshProductInstance() {
  IObjectInstances& instances = Instances();
  const std::lock_guard lock(instances.GetMutex());
  const std::wstring id = instances.GetBrandingLib().GetProductId();
  const std::shared_ptr<IProductInstanceDataInternal> data = instances.GetProductInstanceStorage().Get(id);
  if (!HasJson(data)) {
    Log(log::info, __LINE__, "no app product instance to refresh");
    return;
  }
  ProcessProductInstance(data);
  StorePiVersion(id);
  if (policy_changed_.exchange(false)) BroadcastPolicyChanged();
  UpdateCobrandingGuiResources();
}

void ProductInstanceImpl::StorePiVersion(const std::wstring& product_id) {
  IObjectInstances& instances = Instances();
  IProductInstanceStorage& storage = instances.GetProductInstanceStorage();
  const std::shared_ptr<IProductInstanceDataInternal> data = storage.Get(product_id);
  if (!HasJson(data) || !data->GetInstanceJson().isObject()) return;
  Json::Value document = data->GetInstanceJson();
  const std::wstring version = instances.GetBrandingProductInfo().GetVersionText(VersionTextFormat::Full);
  document["pi_version"] = strings::ToUtf8(version);
  storage.Save(document, product_id);
  Log(log::info, __LINE__, "Storing pi version {} for {}", version, product_id);
}

void ProductInstanceImpl::RemoveObsoleteModuleFiles(const std::shared_ptr<IProductInstanceDataInternal>& old) {
  if (!HasJson(old) || !old->IsModular()) return;
  IObjectInstances& instances = Instances();
  const std::shared_ptr<IProductInstanceDataInternal> now = instances.GetProductInstanceStorage().GetThis();
  std::set<std::wstring> kept;
  if (HasJson(now) && now->IsModular()) {
    for (const auto& module : now->GetAppModules()) {
      if (module) kept.insert(module->GetCategory());
    }
  }
  for (const auto& module : old->GetAppModules()) {
    try {
      if (!module || kept.count(module->GetCategory()) != 0) continue;
      const std::wstring path = module->GetPolicyFilePath();
      if (path.empty() || !instances.GetFilesWrapper()->file_exists(path)) continue;
      const DWORD code = instances.GetFilesWrapper()->delete_file(path, 1);
      if (code != 0) {
        throw exceptions::KyrnError(plx::exceptions::error_formatted, static_cast<int>(code), L"Failed to delete '{}'",
                                    path);
      }
    } catch (const plx::exceptions::error& e) {
      LogException(log::error, __LINE__, e, "Failed to remove the policy of a dropped module");
    }
  }
}

void ProductInstanceImpl::Initialize() {
  IObjectInstances& instances = Instances();
  instance_changed_registration_ = instances.GetEventRouting().AddJsonEventHandler(
      k_instance_changed_path, [this](const Json::Value& data, const adapters::RoutingParameters&) {
        try {
          ISuiteSupport& suite = Instances().GetSuiteSupport();
          if (suite.GetSuiteMode() != SuiteMode::Controlled || !data.isObject()) return;
          const Json::Value& product = data["product"];
          if (!product.isIntegral() || product.asInt64() != static_cast<Json::Int64>(suite.GetControlledBy())) return;
          BroadcastPiChangedEvent(data["data"]);
        } catch (const std::exception& e) {
          LogException(log::error, __LINE__, e, "Handling the controlling product's instance change failed");
        }
      });
  ISuiteSupport& suite = instances.GetSuiteSupport();
  const SuiteMode mode = suite.GetSuiteMode();
  if (mode == SuiteMode::Controlled) return;
  if (instances.GetInternalSettings().IsSuite() && mode != SuiteMode::Controlling) return;
  if (!PolicyResult()) SchedulePolicyUpdate();
  GenerateOemPolicy();
}

}  // namespace plx::kyrn
