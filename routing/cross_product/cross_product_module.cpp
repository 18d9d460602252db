#include "routing/cross_product/cross_product_module.h"

#include <algorithm>
#include <utility>

#include "base/log/front_end.h"
#include "framework/mi/module_wrapper.h"
#include "framework/strings/conversions.h"
#include "products/identity/this_product.h"
#include "routing/client/client.h"
#include "routing/rpc/generic_event_sender.h"
#include "system/registry/key.h"
#include "tasks/threading/durations.h"

namespace plx::cross_product {

void ICrossProduct::on_missing_instance() {
  throw exceptions::error(-1, "cross_product: Module has been already destroyed");
}

namespace detail {

namespace {

using event_routing::rpc::endpoint_descr;

constexpr const char* k_public_suffix = "-public-endpoint";
constexpr std::size_t k_public_suffix_length = 16;

log::LogSite site(int line) { return log::LogSite("xproduct", "F337E509", line); }

endpoint_descr PublicDescriptor(const std::wstring& product_id) {
  return endpoint_descr{event_routing::MakePublicEndpointName(product_id), event_routing::rpc::endpoint_kind_global,
                        {}};
}

// The products key under HKEY_LOCAL_MACHINE in one registry view.
registry::key_vessel ProductsKey(const std::wstring& key_path, REGSAM view) {
  registry::key_path path(HKEY_LOCAL_MACHINE, key_path);
  path.flags = view;
  return registry::key_vessel(path);
}

// The registering place, as the bus's handler lists show it.
std::string Description(int line) {
  return event_routing::HandlerDescriptionOrModule("routing/cross_product/cross_product_module.cpp(" +
                                                   std::to_string(line) + ")");
}

// A handler of endpoint notifications, which carry the endpoint's connection string as text.
event_routing::event_async_part WideTextHandler(void (CrossProductModule::*handler)(const std::wstring&),
                                                CrossProductModule* module) {
  return [handler, module](const std::string&, const event_routing::const_data_ptr& data,
                           const event_routing::routing_parameters&) {
    std::wstring buffer;
    if (const std::wstring* text = event_routing::DataToWideString(data, buffer)) (module->*handler)(*text);
  };
}

}  // namespace

bool IsFromPublicEndpoint(const event_routing::routing_parameters& parameters) {
  const std::string& name = event_routing::GetRoutingParameter(parameters, "rpc_receiver_endpoint_name").second.textValue;
  return name.size() >= k_public_suffix_length &&
         name.compare(name.size() - k_public_suffix_length, k_public_suffix_length, k_public_suffix) == 0;
}

std::vector<std::uint32_t> NoResendFromPublicEndpoint(event_routing::rpc::notification_type,
                                                      const std::string&,
                                                      const event_routing::routing_parameters& parameters) {
  if (IsFromPublicEndpoint(parameters)) return {};
  return {0};
}

event_routing::rpc::target_sessions CreateResendTargetSessionsFn(const std::wstring& endpoint_name,
                                                                 event_routing::rpc::target_sessions sessions) {
  return [name = strings::ToUtf8(endpoint_name), sessions = std::move(sessions)](
             event_routing::rpc::notification_type kind, const std::string& path,
             const event_routing::routing_parameters& parameters) -> std::vector<std::uint32_t> {
    if (event_routing::GetRoutingParameter(parameters, "rpc_receiver_endpoint_name").second.textValue != name) {
      return {};
    }
    return sessions(kind, path, parameters);
  };
}

CrossProductModule::CrossProductModule() : handler_queue(tasklib::make_task_queue_single_consumer()) {}

CrossProductModule::~CrossProductModule() {
  std::wstring key;
  std::wstring id;
  {
    const std::lock_guard<std::mutex> guard(state_lock_);
    key = products_key;
    id = product_id;
  }
  if (!id.empty()) UnRegisterThisProduct(key, id);  // never opened: nothing of ours is in the registry
  handler_registrations.clear();
  {
    const std::lock_guard<std::mutex> guard(senders_lock);
    senders.clear();
    extra_products.clear();
  }
}

void CrossProductModule::InitPublicRpc(const std::wstring& id, std::function<bool(std::uint32_t)> trusted) {
  log::Debug(site(__LINE__), "CrossProductModule::InitPublicRpc");
  std::wstring key;
  {
    const std::lock_guard<std::mutex> guard(state_lock_);
    if (products_key.empty()) {
      products_key = L"SOFTWARE\\" + branding::GetThisProduct().company_name + L"\\Products";
    }
    product_id = id;
    key = products_key;
  }
  RegisterThisProduct(key, id);
  const endpoint_descr descr = PublicDescriptor(id);
  {
    const std::lock_guard<std::mutex> guard(state_lock_);
    public_endpoint_name = descr.name;
    public_endpoint_descr = descr;
  }
  const std::shared_ptr<event_routing::rpc::IRpcEndpoint> opened =
      event_routing::CreateRpcEndpoint(descr, std::move(trusted), nullptr);
  std::shared_ptr<event_routing::rpc::IRpcEndpoint> previous;
  {
    const std::lock_guard<std::mutex> guard(state_lock_);
    previous = std::exchange(public_endpoint, opened);
  }
  previous.reset();  // outside the lock
  opened->AddAcceptedRequestOrDriftonMask("public.*");
  opened->AddAcceptedEventMask("public.*");
  opened->AddAcceptedEventMask("event_routing.rpc.endpoint.*");
  RefreshProducts();
  RegisterHandlers();
  opened->BroadcastEndPointInitializedEvent();
}

void CrossProductModule::ClosePublicRpc() {
  handler_registrations.clear();
  std::shared_ptr<event_routing::rpc::IRpcEndpoint> closed;
  {
    const std::lock_guard<std::mutex> guard(state_lock_);
    closed = std::move(public_endpoint);
  }
}

std::vector<std::wstring> CrossProductModule::GetProducts() {
  std::vector<std::wstring> ids;
  const std::lock_guard<std::mutex> guard(senders_lock);
  for (const auto& sender : senders) ids.push_back(sender->ProductId());
  return ids;
}

void CrossProductModule::SetProductsKey(const std::wstring& key_path) {
  const std::lock_guard<std::mutex> guard(state_lock_);
  products_key = key_path;
}

void CrossProductModule::AddExtraProduct(const std::wstring& id) {
  log::Debug(site(__LINE__), L"plx::cross_product::detail::CrossProductModule::AddExtraProduct: {}", id);
  {
    const std::lock_guard<std::mutex> guard(senders_lock);
    if (std::find(extra_products.begin(), extra_products.end(), id) != extra_products.end()) return;
    extra_products.push_back(id);
  }
  RefreshProducts();
}

std::wstring CrossProductModule::GetPublicEndpointName() {
  const std::lock_guard<std::mutex> guard(state_lock_);
  return public_endpoint_name;
}

endpoint_descr CrossProductModule::GetPublicEndpointDescr() {
  const std::lock_guard<std::mutex> guard(state_lock_);
  return public_endpoint_descr;
}

void CrossProductModule::ResendPublicTrafficTo(const endpoint_descr& target,
                                               event_routing::rpc::target_sessions sessions) {
  const event_routing::rpc::target_sessions wrapped = CreateResendTargetSessionsFn(GetPublicEndpointName(), std::move(sessions));
  const std::shared_ptr<event_routing::rpc::IRpcEndpoint> primary = event_routing::rpc::GetPrimaryEndpoint();
  primary->ResendTo("public.*", target, wrapped);
  primary->ResendTo("event_routing.rpc.endpoint.*", target, wrapped);
}

void CrossProductModule::SendEventToAll(const std::string& path, const event_routing::const_data_ptr& data,
                                        event_routing::routing_parameters parameters) {
  if (IsFromPublicEndpoint(parameters)) return;
  for (const auto& sender : GetSenders()) sender->SendEvent(path, data, parameters);
}

void CrossProductModule::SendEventTo(const std::wstring& id, const std::string& path,
                                     const event_routing::const_data_ptr& data,
                                     event_routing::routing_parameters parameters) {
  if (const auto sender = LockedFindSender(id)) sender->SendEvent(path, data, parameters);
}

bool CrossProductModule::SendRequestToAll(const std::string& path, const event_routing::const_data_ptr& input,
                                          event_routing::data_ptr& output, event_routing::data_ptr& error,
                                          event_routing::routing_parameters parameters) {
  if (IsFromPublicEndpoint(parameters)) return false;
  for (const auto& sender : GetSenders()) {
    if (sender->SendRequest(path, input, output, error, parameters)) return true;
  }
  return false;
}

bool CrossProductModule::SendRequestTo(const std::wstring& id, const std::string& path,
                                       const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
                                       event_routing::data_ptr& error, event_routing::routing_parameters parameters) {
  const auto sender = LockedFindSender(id);
  const bool handled = sender && sender->SendRequest(path, input, output, error, parameters);
  return event_routing::CheckRequestProcessed(path, parameters, handled, error);
}

void CrossProductModule::SendDriftonToAll(const std::string& path, const event_routing::const_data_ptr& input,
                                          event_routing::data_ptr& output, event_routing::data_ptr& error,
                                          event_routing::routing_parameters parameters) {
  if (IsFromPublicEndpoint(parameters)) return;
  for (const auto& sender : GetSenders()) sender->SendDrifton(path, input, output, error, parameters);
}

void CrossProductModule::SendDriftonTo(const std::wstring& id, const std::string& path,
                                       const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
                                       event_routing::data_ptr& error, event_routing::routing_parameters parameters) {
  if (const auto sender = LockedFindSender(id)) sender->SendDrifton(path, input, output, error, parameters);
}

void CrossProductModule::RegisterThisProduct(const std::wstring& key_path, const std::wstring& id) {
  log::Info(site(__LINE__), L"CrossProductModule::RegisterThisProduct : {} : {}", key_path, id);
  try {
    ProductsKey(key_path, KEY_WOW64_64KEY).write_empty_string(id.c_str());
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "failed to write product ID to registry");
  }
}

void CrossProductModule::UnRegisterThisProduct(const std::wstring& key_path, const std::wstring& id) {
  log::Info(site(__LINE__), L"CrossProductModule::UnRegisterThisProduct : {} : {}", key_path, id);
  try {
    ProductsKey(key_path, KEY_WOW64_64KEY).delete_value(id.c_str());
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "failed to delete product ID from registry");
  }
}

void CrossProductModule::RefreshProducts() {
  std::wstring key;
  std::wstring own;
  {
    const std::lock_guard<std::mutex> guard(state_lock_);
    key = products_key;
    own = product_id;
  }
  for (const REGSAM view : {static_cast<REGSAM>(KEY_WOW64_32KEY), static_cast<REGSAM>(KEY_WOW64_64KEY)}) {
    std::vector<registry::value_name_entry> names;
    try {
      names = ProductsKey(key, view).enum_value_names();
    } catch (const std::exception&) {
      continue;  // a missing key lists nobody
    }
    for (const auto& entry : names) {
      if (entry.name.empty() || entry.name == own) continue;
      RegisterEndpoint(entry.name);
    }
  }
  std::vector<std::wstring> extra;
  {
    const std::lock_guard<std::mutex> guard(senders_lock);
    extra = extra_products;
  }
  for (const auto& id : extra) RegisterEndpoint(id);
}

std::shared_ptr<ProductSender> CrossProductModule::RegisterEndpoint(const std::wstring& id) {
  log::Debug(site(__LINE__), L"plx::cross_product::detail::CrossProductModule::RegisterEndpoint({})", id);
  const endpoint_descr descr = PublicDescriptor(id);
  if (!event_routing::rpc::RpcModuleInterface().Acquire()->IsEndpointRunning(descr, 0)) {
    log::Debug(site(__LINE__), L"plx::cross_product::detail::CrossProductModule::RegisterEndpoint: {} is not accessible.",
               id);
    return {};
  }
  if (auto existing = LockedFindSender(id)) return existing;
  std::shared_ptr<event_routing::rpc::IRpcEndpoint> endpoint;
  {
    const std::lock_guard<std::mutex> guard(state_lock_);
    endpoint = public_endpoint;
  }
  // Without an open public endpoint there is nothing to send through; the next refresh tries again.
  if (!endpoint) return {};
  auto created = std::make_shared<ProductSender>(id, endpoint, descr, 0, threading::timeout_from_seconds(10));
  {
    const std::lock_guard<std::mutex> guard(senders_lock);
    if (auto raced = FindSender(id)) return raced;
    log::Debug(site(__LINE__), L"plx::cross_product::detail::CrossProductModule::RegisterEndpoint: {} added.", id);
    senders.push_back(created);
  }
  endpoint->ResendTo("event_routing.rpc.endpoint.*", descr, &NoResendFromPublicEndpoint);
  return created;
}

void CrossProductModule::RegisterHandlers() {
  handler_registrations.add(event_routing::RegisterEventHandler(
      "public.*",
      [this](const std::string& path, const event_routing::const_data_ptr& data,
             const event_routing::routing_parameters& parameters) { SendEventToAll(path, data, parameters); },
      Description(__LINE__)));
  handler_registrations.add(event_routing::GetRequestRouting()->RegisterRequestHandler(
      "public.*", 0,
      [this](const std::string& path, const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
             event_routing::data_ptr& error, const event_routing::routing_parameters& parameters) {
        return SendRequestToAll(path, input, output, error, parameters);
      },
      Description(__LINE__)));
  handler_registrations.add(event_routing::RegisterDriftonHandler(
      "public.*",
      [this](const std::string& path, const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
             event_routing::data_ptr& error, const event_routing::routing_parameters& parameters) {
        SendDriftonToAll(path, input, output, error, parameters);
      },
      Description(__LINE__)));
  const auto adhoc = event_routing::GetEventRoutingFor("rpc_adhoc");
  handler_registrations.add(adhoc->RegisterEventHandler(handler_queue, "event_routing.rpc.endpoint.created", nullptr,
                                                        WideTextHandler(&CrossProductModule::OnEndpointConnected, this),
                                                        Description(__LINE__)));
  handler_registrations.add(adhoc->RegisterEventHandler(handler_queue, "event_routing.rpc.endpoint.initialized",
                                                        nullptr,
                                                        WideTextHandler(&CrossProductModule::OnEndpointConnected, this),
                                                        Description(__LINE__)));
  handler_registrations.add(event_routing::RegisterEventHandler(
      "event_routing.rpc.endpoint.connected", WideTextHandler(&CrossProductModule::OnEndpointConnected, this),
      Description(__LINE__), handler_queue));
  handler_registrations.add(event_routing::RegisterEventHandler(
      "event_routing.rpc.endpoint.disconnected", WideTextHandler(&CrossProductModule::OnEndpointDisconnected, this),
      Description(__LINE__), handler_queue));
}

std::vector<std::shared_ptr<ProductSender>> CrossProductModule::GetSenders() {
  const std::lock_guard<std::mutex> guard(senders_lock);
  return senders;
}

std::shared_ptr<ProductSender> CrossProductModule::FindSender(const std::wstring& id) {
  const auto found = std::find_if(senders.begin(), senders.end(),
                                  [&](const std::shared_ptr<ProductSender>& s) { return s->ProductId() == id; });
  return found == senders.end() ? nullptr : *found;
}

std::shared_ptr<ProductSender> CrossProductModule::LockedFindSender(const std::wstring& id) {
  const std::lock_guard<std::mutex> guard(senders_lock);
  return FindSender(id);
}

void CrossProductModule::RemoveSendersOfEndpoint(const std::wstring& endpoint_name) {
  std::vector<std::shared_ptr<ProductSender>> removed;  // released after the lock
  const std::lock_guard<std::mutex> guard(senders_lock);
  const auto kept = std::stable_partition(senders.begin(), senders.end(), [&](const std::shared_ptr<ProductSender>& s) {
    return s->TargetDescr().name != endpoint_name;
  });
  removed.assign(kept, senders.end());
  senders.erase(kept, senders.end());
}

void CrossProductModule::OnEndpointConnected(const std::wstring& endpoint_name) {
  log::Debug(site(__LINE__), L"Endpoint connected: {}", endpoint_name);
  RefreshProducts();
}

void CrossProductModule::OnEndpointDisconnected(const std::wstring& endpoint_name) {
  log::Debug(site(__LINE__), L"Endpoint disconnected: {}", endpoint_name);
  RemoveSendersOfEndpoint(endpoint_name);
}

namespace {
struct module_config {
  static constexpr unsigned longevity = CrossProductModule::longevity;
};
}  // namespace

std::shared_ptr<ICrossProduct> AcquireCrossProductModule() {
  return mi::ModuleWrapper<CrossProductModule, ICrossProduct, module_config>::Acquire();
}

}  // namespace detail

}  // namespace plx::cross_product
