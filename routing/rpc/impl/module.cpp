#include "routing/rpc/impl/module.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "routing/rpc/impl/server/registration.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/wire/string_binding.h"

namespace plx::event_routing::rpc::impl {

namespace {

std::atomic<bool> g_running{true};

template <class Map>
std::shared_ptr<RpcEndpoint> find(const Map& map, const std::wstring& id) {
  const auto found = map.find(id);
  return found == map.end() ? nullptr : found->second;
}

}  // namespace

bool ModuleRunning() noexcept { return g_running.load(); }
bool ClearModuleRunning() noexcept { return g_running.exchange(false); }

std::shared_ptr<ConnectionContextData> Module::FindConnectionContext(const void* handle_value) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  const auto found = contexts_.find(handle_value);
  return found == contexts_.end() ? nullptr : found->second;
}

void Module::AddConnectionContext(const std::shared_ptr<ConnectionContextData>& context) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  contexts_[context.get()] = context;
}

void Module::RemoveConnectionContext(const void* handle_value) {
  std::shared_ptr<ConnectionContextData> removed;  // destroyed outside the lock
  const std::lock_guard<threading::critical_section> guard(lock_);
  const auto found = contexts_.find(handle_value);
  if (found == contexts_.end()) return;
  removed = std::move(found->second);
  contexts_.erase(found);
}

std::shared_ptr<RpcEndpoint> Module::LookupEndpointWithObject(const std::wstring& id) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return find(with_object_, id);
}

std::shared_ptr<RpcEndpoint> Module::LookupEndpointWithoutObject(const std::wstring& id) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return find(without_object_, id);
}

std::shared_ptr<RpcEndpoint> Module::LookupEndpoint(const std::wstring& id) {
  if (auto endpoint = LookupEndpointWithObject(id)) return endpoint;
  return LookupEndpointWithoutObject(id);
}

void Module::AddEndpoint(const std::shared_ptr<RpcEndpoint>& endpoint) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  with_object_[endpoint->GetFullDescription().object_binding] = endpoint;
  without_object_[endpoint->GetFullDescription().plain_binding] = endpoint;
}

void Module::RemoveEndpoint(const RpcEndpoint& endpoint) {
  std::vector<std::shared_ptr<RpcEndpoint>> removed;  // destroyed outside the lock
  const std::lock_guard<threading::critical_section> guard(lock_);
  for (auto* map : {&with_object_, &without_object_}) {
    for (auto it = map->begin(); it != map->end();) {
      if (it->second.get() != &endpoint) {
        ++it;
        continue;
      }
      removed.push_back(std::move(it->second));
      it = map->erase(it);
    }
  }
}

void Module::AddServedName(const std::wstring& name) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  served_names_.insert(name);
}

bool Module::IsServedName(const std::wstring& name) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return served_names_.count(name) != 0;
}

std::shared_ptr<bool> Module::AcquireRegistration(const full_endpoint_descr& description) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  registration& entry = registrations_[UuidToWstring(description.object_uuid)];
  if (!entry.flag) {
    auto flag = std::make_shared<bool>(true);
    auto set = std::make_shared<tasklib::registrations>();
    RegisterEndpointInterfaces(description, flag, *set);
    entry = {std::move(set), std::move(flag)};
  }
  return entry.flag;
}

void Module::ReleaseRegistrations() {
  std::map<std::wstring, registration> released;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    released.swap(registrations_);
  }
  // Run-down closes the open contexts through the close routine, which takes this lock.
  for (auto& [key, entry] : released) entry.set->clear();
}

Module& GetModule() {
  static auto* module = new Module;  // server threads may still look things up while statics go
  return *module;
}

}  // namespace plx::event_routing::rpc::impl
