// The resend registry of an endpoint: the allowed-resending masks, the targets registered per kind and
// mask (locally or at a remote endpoint's request), the bus handler that forwards each mask's traffic, and
// the removal of a remote asker's targets when its connection ends.
#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "base/log/front_end.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/resending/resend_kinds.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "7E0F0111";

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

bool any_matches(const std::vector<PathMask>& masks, const std::string& path) {
  return std::any_of(masks.begin(), masks.end(), [&](const PathMask& mask) { return mask.Matches(path); });
}

}  // namespace

void RpcEndpoint::ClearAllowedResendingMasks() {
  log::Debug(site(__LINE__), "plx::event_routing::rpc::impl::RpcEndpoint::ClearAllowedResendingMasks(this=\"{}\")",
             GetIdUtf8());
  const std::unique_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  allowed_event_resending_.clear();
  allowed_request_resending_.clear();
  resending_masks_in_force_ = true;
}

void RpcEndpoint::AddAllowedResendingMask(std::vector<PathMask>& masks, const char* slot, const std::string& mask) {
  log::Debug(site(__LINE__), "plx::event_routing::rpc::impl::RpcEndpoint::{}(this=\"{}\",\"{}\")", slot,
             GetIdUtf8(), mask);
  const std::unique_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  masks.emplace_back(mask);
  resending_masks_in_force_ = true;
}

void RpcEndpoint::AddAllowedEventResendingMask(const std::string& mask) {
  AddAllowedResendingMask(allowed_event_resending_, "AddAllowedEventResendingMask", mask);
}

void RpcEndpoint::AddAllowedRequestOrDriftonResendingMask(const std::string& mask) {
  AddAllowedResendingMask(allowed_request_resending_, "AddAllowedRequestOrDriftonResendingMask", mask);
}

bool RpcEndpoint::IsEventResendingAllowed(const std::string& path) const {
  const std::shared_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  return resending_masks_in_force_ ? any_matches(allowed_event_resending_, path) : IsEventAccepted(path);
}

bool RpcEndpoint::IsRequestOrDriftonResendingAllowed(const std::string& path) const {
  const std::shared_lock<threading::recursive_shared_mutex> guard(mask_lock_);
  return resending_masks_in_force_ ? any_matches(allowed_request_resending_, path) : IsRequestOrDriftonAccepted(path);
}

void RpcEndpoint::AddResendTargets(std::initializer_list<notification_type> kinds, const char* slot,
                                   const std::string& mask, const endpoint_descr& target,
                                   const target_sessions& sessions) {
  log::Debug(site(__LINE__), "plx::event_routing::rpc::impl::RpcEndpoint::{}(this=\"{}\",\"{}\",(\"{}\",{}))", slot,
             GetIdUtf8(), mask, strings::ToUtf8(target.name), target.kind);
  for (const notification_type kind : kinds) AddResender(kind, mask, nullptr, target, sessions, {});
}

void RpcEndpoint::ResendTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) {
  AddResendTargets({notification_type::event, notification_type::request, notification_type::drifton}, "ResendTo",
                   mask, target, sessions);
}

void RpcEndpoint::ResendEventsTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) {
  AddResendTargets({notification_type::event}, "ResendEventsTo", mask, target, sessions);
}

void RpcEndpoint::ResendRequestsTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) {
  AddResendTargets({notification_type::request}, "ResendRequestsTo", mask, target, sessions);
}

void RpcEndpoint::ResendDriftonsTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) {
  AddResendTargets({notification_type::drifton}, "ResendDriftonsTo", mask, target, sessions);
}

void RpcEndpoint::ResendRequestsOrDriftonsTo(const std::string& mask, const endpoint_descr& target,
                                             target_sessions sessions) {
  AddResendTargets({notification_type::request, notification_type::drifton}, "ResendRequestsOrDriftonsTo", mask,
                   target, sessions);
}

void RpcEndpoint::AddResender(notification_type kind, const std::string& mask,
                              std::shared_ptr<ConnectionContextData> connection, const endpoint_descr& target,
                              target_sessions sessions, const std::wstring& target_name) {
  const std::unique_lock<threading::recursive_shared_mutex> guard(resender_lock_);
  ResenderEntry& entry = resenders_[kind][mask];
  if (!target_name.empty() &&
      std::any_of(entry.resenders.begin(), entry.resenders.end(),
                  [&](const std::shared_ptr<ResenderData>& r) { return r->target_name == target_name; })) {
    return;
  }
  if (!entry.handler) entry.handler = RegisterHandler(kind, mask);
  entry.resenders.push_back(std::make_shared<ResenderData>(
      ResenderData{target, std::move(sessions), std::move(connection), target_name, {}}));
}

cookie_ptr RpcEndpoint::RegisterHandler(notification_type kind, const std::string& mask) {
  const std::string description = "rpc endpoint: " + strings::ToUtf8(GetName());
  const std::weak_ptr<RpcEndpoint> self = weak_from_this();
  switch (kind) {
    case notification_type::event:
      return GetEventRouting()->RegisterEventHandler(
          event_queue_, mask, nullptr,
          [self, mask](const std::string& path, const const_data_ptr& data, const routing_parameters& parameters) {
            const auto endpoint = self.lock();
            if (!endpoint || IsNotForwarded(parameters)) return;
            endpoint->ResendEvent(mask, path, data, parameters);
          },
          description);
    case notification_type::request:
      return GetRequestRouting()->RegisterRequestHandler(
          mask, GetAuxiliaryValue(),
          [self, mask](const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                       const routing_parameters& parameters) {
            const auto endpoint = self.lock();
            if (!endpoint || IsNotForwarded(parameters)) return false;
            return endpoint->ResendRequest(mask, path, input, output, error, parameters);
          },
          description);
    case notification_type::drifton:
      return GetDriftonRouting()->RegisterDriftonHandler(
          mask,
          [self, mask](const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                       const routing_parameters& parameters) {
            const auto endpoint = self.lock();
            if (!endpoint || IsNotForwarded(parameters)) return;
            endpoint->ResendDrifton(mask, path, input, output, error, parameters);
          },
          description);
  }
  return nullptr;
}

std::shared_ptr<const full_endpoint_descr> RpcEndpoint::TargetDescriptions::Of(const endpoint_descr& target,
                                                                            std::uint32_t session) const {
  const std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [made_for, description] : made_) {
    if (made_for == session) return description;
  }
  auto description = std::make_shared<const full_endpoint_descr>(target, session);
  if (made_.size() < k_kept) made_.emplace_back(session, description);
  return description;
}

RpcEndpoint::resender_list RpcEndpoint::GetResenders(notification_type kind, const std::string& mask) const {
  const std::shared_lock<threading::recursive_shared_mutex> guard(resender_lock_);
  const auto of_kind = resenders_.find(kind);
  if (of_kind == resenders_.end()) return {};
  const auto entry = of_kind->second.find(mask);
  return entry == of_kind->second.end() ? resender_list{} : entry->second.resenders;
}

RpcEndpoint::resender_list RpcEndpoint::GetResendersOfKind(notification_type kind) const {
  resender_list all;
  {
    const std::shared_lock<threading::recursive_shared_mutex> guard(resender_lock_);
    const auto of_kind = resenders_.find(kind);
    if (of_kind == resenders_.end()) return {};
    for (const auto& [mask, entry] : of_kind->second) {
      all.insert(all.end(), entry.resenders.begin(), entry.resenders.end());
    }
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

std::set<std::wstring> RpcEndpoint::ServedByEarlierMasks(notification_type kind, const std::string& mask,
                                                         const std::string& path,
                                                         const routing_parameters& parameters) const {
  resender_list earlier;
  {
    const std::shared_lock<threading::recursive_shared_mutex> guard(resender_lock_);
    const auto of_kind = resenders_.find(kind);
    if (of_kind == resenders_.end()) return {};
    for (const auto& [text, entry] : of_kind->second) {
      if (text == mask) break;
      if (PathMask(text).Matches(path)) earlier.insert(earlier.end(), entry.resenders.begin(), entry.resenders.end());
    }
  }
  // The callables run outside the lock, as in the fan-out itself.
  std::set<std::wstring> served;
  for (const auto& resender : earlier) {
    for (const std::uint32_t session : resender->sessions(kind, path, parameters)) {
      served.insert(resender->described.Of(resender->target, session)->object_binding);
    }
  }
  return served;
}

void RpcEndpoint::UnregisterResendToByConnectionContext(const ConnectionContextData* connection) {
  log::Debug(site(__LINE__),
             "plx::event_routing::rpc::impl::RpcEndpoint::UnregisterResendToByConnectionContext(this=\"{}\",{})",
             GetIdUtf8(), connection ? connection->serial : 0);
  resender_list removed;  // released after the lock
  const std::unique_lock<threading::recursive_shared_mutex> guard(resender_lock_);
  for (auto& [kind, masks] : resenders_) {
    for (auto& [mask, entry] : masks) {
      auto& list = entry.resenders;
      const auto gone = std::stable_partition(list.begin(), list.end(), [&](const std::shared_ptr<ResenderData>& r) {
        return r->connection.get() != connection;
      });
      removed.insert(removed.end(), gone, list.end());
      list.erase(gone, list.end());
    }
  }
}

std::vector<RpcEndpoint::ResenderEntry> RpcEndpoint::RemoveEmptyResenders() {
  log::Debug(site(__LINE__), "plx::event_routing::rpc::impl::RpcEndpoint::RemoveEmptyResenders(this=\"{}\")",
             GetIdUtf8());
  std::vector<ResenderEntry> removed;
  const std::unique_lock<threading::recursive_shared_mutex> guard(resender_lock_);
  for (auto& [kind, masks] : resenders_) {
    for (auto at = masks.begin(); at != masks.end();) {
      if (!at->second.resenders.empty()) {
        ++at;
        continue;
      }
      removed.push_back(std::move(at->second));
      at = masks.erase(at);
    }
  }
  return removed;
}

}  // namespace plx::event_routing::rpc::impl
