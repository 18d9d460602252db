#include "remote/kyrn/suite/suite_support_impl.h"

#include <fmt/format.h>

#include <mutex>

#include "remote/kyrn/instance/product_instance.h"
#include "remote/kyrn/instance/product_instance_data.h"
#include "remote/kyrn/json_members.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

namespace {

constexpr const char* k_suite_mode_path = "app.kyrn.suite_mode_provider";
constexpr const char* k_instance_changed_path = "public.kyrn.product_instance_changed";

std::string InstancePath(branding::Product product) {
  return fmt::format("public.kyrn.get_product_instance_{}", static_cast<std::uint32_t>(product));
}

}  // namespace

SuiteSupportImpl::SuiteSupportImpl(IObjectInstances& instances)
    : ObjectBase(instances, "kyrn_suite", "5E81C2B0"),
      suite_mode_request_(k_suite_mode_path, instances.GetEventRouting(), instances.GetMutex()) {}

SuiteSupportImpl::~SuiteSupportImpl() = default;

branding::Product SuiteSupportImpl::ThisProduct() {
  return branding::ParseProductId(Instances().GetBrandingLib().GetProductId()).first;
}

void SuiteSupportImpl::InitSuiteMode(SuiteMode mode, branding::Product controlled_by) {
  // The suite product on its own is controlled by itself: it takes its instance through the bus too.
  if (mode == SuiteMode::Standalone && Instances().GetInternalSettings().IsSuite()) {
    mode = SuiteMode::Controlled;
    controlled_by = branding::Product::suite;
  }
  Log(log::info, __LINE__, "suite mode: {}, controlled by: {}", static_cast<int>(mode),
      static_cast<std::uint32_t>(controlled_by));
  std::recursive_mutex& mutex = Instances().GetMutex();
  std::unique_ptr<JsonRequestProvider> previous;
  {
    const std::lock_guard lock(mutex);
    previous = std::move(suite_mode_provider_);
  }
  previous.reset();
  auto provider = std::make_unique<JsonRequestProvider>(
      k_suite_mode_path, Instances().GetEventRouting(), [&mutex, mode, controlled_by] {
        const std::lock_guard lock(mutex);
        Json::Value answer(Json::objectValue);
        answer["mode"] = static_cast<int>(mode);
        answer["controlled_by"] = static_cast<Json::UInt>(controlled_by);
        return answer;
      });
  {
    const std::lock_guard lock(mutex);
    suite_mode_provider_ = std::move(provider);
    if (mode == SuiteMode::Controlled || instance_provider_) return;
  }
  IObjectInstances& instances = Instances();
  auto instance_provider =
      std::make_unique<JsonRequestProvider>(InstancePath(ThisProduct()), instances.GetEventRouting(), [&instances] {
        const std::shared_ptr<IProductInstanceDataInternal> data =
            instances.GetProductInstance().GetThisProductInstanceData(false, false);
        if (!data) throw exceptions::KyrnError(13, "Failed to type cast to PIDataInternal");
        return data->GetInstanceJson();
      });
  const std::lock_guard lock(mutex);
  if (!instance_provider_) instance_provider_ = std::move(instance_provider);
}

SuiteMode SuiteModeOf(const Json::Value& reply) {
  const Json::Value* mode = JsonMember(reply, {"mode"});
  if (!mode || !mode->isIntegral()) return SuiteMode::Standalone;
  const Json::Int64 value = mode->asInt64();
  if (value < 0 || value > static_cast<Json::Int64>(SuiteMode::Controlling)) return SuiteMode::Standalone;
  return static_cast<SuiteMode>(value);
}

branding::Product ControlledByOf(const Json::Value& reply) {
  const Json::Value* by = JsonMember(reply, {"controlled_by"});
  if (!by || !by->isIntegral() || by->asInt64() < 0 || by->asInt64() > 0xFFFFFFFFLL) return branding::Product::unknown;
  return static_cast<branding::Product>(by->asUInt());
}

SuiteMode SuiteSupportImpl::GetSuiteMode() {
  suite_mode_request_.Get();
  return SuiteModeOf(suite_mode_request_.Cached());
}

branding::Product SuiteSupportImpl::GetControlledBy() {
  suite_mode_request_.Get();
  return ControlledByOf(suite_mode_request_.Cached());
}

void SuiteSupportImpl::NotifyProductInstanceChanged(const Json::Value& instance) {
  JsonRequestProvider* provider = nullptr;
  {
    // Made once and kept until destruction: announced outside the lock.
    const std::lock_guard lock(Instances().GetMutex());
    provider = instance_provider_.get();
  }
  if (provider) provider->NotifyChanged();
  if (GetSuiteMode() != SuiteMode::Controlling) return;
  Json::Value event(Json::objectValue);
  event["product"] = static_cast<Json::UInt>(ThisProduct());
  event["data"] = instance;
  Instances().GetEventRouting().SendJsonEvent(k_instance_changed_path, event, {});
}

Json::Value SuiteSupportImpl::GetProductInstanceFromMainProduct() {
  if (GetSuiteMode() != SuiteMode::Controlled) {
    throw plx::exceptions::error(50, "Getting branding data from main product for not controlled product");
  }
  const branding::Product code = GetControlledBy();
  std::shared_ptr<adapters::CachedJsonRequest> request;
  {
    const std::lock_guard lock(Instances().GetMutex());
    std::shared_ptr<adapters::CachedJsonRequest>& slot = instance_requests_[code];
    if (!slot) {
      slot = std::make_shared<adapters::CachedJsonRequest>(InstancePath(code), Instances().GetEventRouting(),
                                                           Instances().GetMutex());
    }
    request = slot;
  }
  request->Get();
  return request->Cached();
}

}  // namespace plx::kyrn
